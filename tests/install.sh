#!/usr/bin/env bash
# cmake --install into a prefix of its own, then the installed program from
# an empty folder: it finds its description files by name (the shipped
# simulated PC, and the real machine's PCI functions where sysfs has them,
# read only), its English catalogue, REGMILL_PATH; the man page and the
# bash completion are in place.
#   install.sh BUILD_DIR
set -u
build=$(readlink -f "${1:?usage: install.sh BUILD_DIR}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail=0
cmake --install "$build" --prefix "$prefix" > /dev/null || { echo "install: cmake --install failed"; exit 1; }
mkdir "$work/empty" && cd "$work/empty" || exit 2
bin=$prefix/bin/regmill
say() { echo "install: $*"; fail=1; }

out=$(env -u LC_ALL -u LANG -u LANGUAGE -u LC_MESSAGES REGMILL_MACHINE="$prefix/share/regmill/pci-header.toml" "$bin" pci-header --pci=00:00.0 2>&1)
grep -q '^00:00.0 \[' <<< "$out" && grep -q '^INDEX16=00h' <<< "$out" || say "pci-header --pci=00:00.0 on the shipped simulated PC: $out"
if [ -e /sys/bus/pci/devices/0000:00:00.0/config ]; then
  # the real machine: PCI configuration space through sysfs, read only
  out=$(env -u REGMILL_MACHINE -u REGMILL_PCI "$bin" pci-header --pci=00:00.0 < /dev/null 2>&1)
  grep -q '^00:00.0 \[' <<< "$out" && grep -q '^INDEX16=00h' <<< "$out" || say "pci-header --pci=00:00.0 on this PC: $out"
fi
out=$(LC_ALL=en_US.UTF-8 REGMILL_MACHINE="$prefix/share/regmill/board.toml" "$bin" BOARD 99 2>&1)
grep -qx 'Error, register 99 not found' <<< "$out" || say "no English from the installed catalogue: $out"
mkdir "$work/mine" && printf 'MODE INDEX\nINDEXPORT 22\nDATENPORT 23\nINDEX 50 ; mine\nBIT 7-0 ;\n' > "$work/mine/MINE.CFG"
out=$(REGMILL_PATH=/nonexistent:$work/mine REGMILL_MACHINE="$prefix/share/regmill/board.toml" "$bin" mine 2>&1)
grep -q '^INDEX=50h' <<< "$out" || say "REGMILL_PATH: $out"
out=$(REGMILL_MACHINE="$prefix/share/regmill/board.toml" "$bin" nosuch 2>&1)
grep -q 'Kann Datei NOSUCH.CFG nicht finden' <<< "$out" || say "a file in no folder: $out"
gzip -t "$prefix/share/man/man1/regmill.1.gz" || say "no compressed man page"
zcat "$prefix/share/man/man1/regmill.1.gz" | grep -q 'share/regmill' || say "the man page does not name the installed files"
completion=$prefix/share/bash-completion/completions/regmill
# shellcheck disable=SC1090
out=$(PATH=$prefix/bin:$PATH bash -c 'source "$1"; COMP_WORDS=(regmill pci-h); COMP_CWORD=1; _regmill; echo "${COMPREPLY[*]}"' _ "$completion")
[ "$out" = pci-header.cfg ] || say "completion of pci-h: '$out'"
out=$(bash -c 'source "$1"; COMP_WORDS=(regmill --col); COMP_CWORD=1; _regmill; echo "${COMPREPLY[*]}"' _ "$completion")
[ "$out" = --color= ] || say "completion of --col: '$out'"
[ $fail = 0 ] && echo "install: found by name from an empty folder, in English too, man page and completion in place"
[ $fail = 0 ]
