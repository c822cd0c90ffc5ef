#!/usr/bin/env bash
# Files the program writes, in a sticky folder that another user can write
# to: a link that user planted (to an existing root-only file, or dangling)
# at any of their names ends the run with the file's exit code and a message
# naming the link, within a second and before any register is written, and
# the link's target stays as it was. New files are never writable by group
# or others under umask 000; an existing file keeps its mode. A journal whose
# folder takes no temporary file ends the run before its first write.
# Needs root (to act as the other user, nobody); skipped otherwise.
#   planted-links.sh BIN
set -u
bin=$(readlink -f "${1:?usage: planted-links.sh path/to/regmill}")
[ "$(id -u)" = 0 ] || { echo "skipped: not root, cannot act as another user"; exit 77; }
command -v setpriv > /dev/null || { echo "skipped: no setpriv (util-linux)"; exit 77; }
other() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
# the user nobody runs the program too: a copy it can reach, as the clone
# may lie in a folder it cannot enter (root's home, mode 0700)
cp "$bin" "$work/regmill" && chmod 755 "$work/regmill" && bin=$work/regmill
mkdir "$work/board" "$work/secret" && chmod 700 "$work/secret"
printf '[cpu]\ngeneration = 586\n[[indexed]]\nindex_port = 0x22\ndata_port = 0x23\nregisters = { "51" = 0x00 }\n' \
  '[[pci]]' 'address = "00:00.0"' 'config = "bridge.lspci"' > "$work/board/machine.toml"
printf '%s\n' '[[pci]]' 'address = "00:00.0"' 'config = "bridge.lspci"' >> "$work/board/machine.toml"
{ echo '00:00.0 Host bridge'; for r in 00 10 20 30; do echo "$r: 86 80 37 12 00 00 00 00 00 00 00 00 00 00 00 00"; done; } \
  > "$work/board/bridge.lspci"
printf 'MODE INDEX\nINDEXPORT 22\nDATENPORT 23\nINDEX 51 ; a register\nBIT 7-0 ;\n' > "$work/board/BOARD.CFG"
printf 'MODE INDEX32\nINDEXPORT 0CF8\nDATENPORT 0CFC\nBASEADR 80000000\nINDEX 00 ; id\nBIT 31-0 ;\n' > "$work/board/PCI.CFG"
chmod -R a+rX "$work/board"
export REGMILL_MACHINE=$work/board/machine.toml
unset REGMILL_TRACE REGMILL_STATE REGMILL_JOURNAL CHIPSET
tmp=$work/tmp && mkdir "$tmp" && chmod 1777 "$tmp"
fail=0

# case: NAME (planted in the sticky folder), exit code, then the run's
# environment and options; the run sets a register (51=3F, or 00 of the PCI
# function with PROG_FILE=PCI), which must not be written when it is refused.
check() {
  local name=$1 want=$2 kind a envs=() opts=(); shift 2
  for a in "$@"; do case $a in --*) opts+=("$a") ;; *) envs+=("$a") ;; esac; done
  local cmd=51=3F written="^out 8 0023 3F"
  [ "${PROG_FILE:-BOARD}" = PCI ] && cmd=00=12345678 written="^out 32 0CFC 12345678"
  for kind in existing dangling; do
    rm -rf "${tmp:?}"/* "$work/secret"/* "$work/private"
    mkdir "$work/private"
    printf 'root only\n' > "$work/secret/file" && chmod 600 "$work/secret/file"
    if [ $kind = existing ]; then other ln -s "$work/secret/file" "$tmp/$name"
    else other ln -s "$work/secret/new" "$tmp/$name"; fi
    local start=$(date +%s%N)
    out=$(cd "$work/board" && env REGMILL_STATE="$work/private/state" REGMILL_TRACE="$work/private/trace" "${envs[@]}" \
          timeout 5 "$bin" "${PROG_FILE:-BOARD}" "$cmd" "${opts[@]}" 2>&1 < /dev/null)
    local rc=$? ms=$(( ($(date +%s%N) - start) / 1000000 ))
    local why=""
    [ "$rc" = "$want" ] || why="$why exit $rc, expected $want;"
    [ "$ms" -lt 1000 ] || why="$why took $ms ms;"
    if [ "$want" != 0 ]; then
      case $out in *"$tmp/$name"*Verkn*) ;; *) why="$why no message naming the link;" ;; esac
    fi
    [ "$want" != 0 ] && grep -q "$written" "$work/private/trace" 2>/dev/null && why="$why the register was written;"
    [ "$(cat "$work/secret/file")" = "root only" ] || why="$why the target was changed;"
    [ "$(stat -c %a "$work/secret/file")" = 600 ] || why="$why the target's mode was changed;"
    [ -e "$work/secret/new" ] && why="$why the dangling link's target was created;"
    if [ -n "$why" ]; then echo "link at $name ($kind):$why"; echo "$out" | tail -3; fail=1; fi
  done
}
check j 44 --journal="$tmp/j"
check j.undo.dat 44 --journal="$tmp/j"
check j.undo.dat.tmp 0 --journal="$tmp/j"
check out.toml 45 --capture="$tmp/out.toml"
PROG_FILE=PCI check out.00-00.0.lspci 45 --capture="$tmp/out.toml"
check trace 41 REGMILL_TRACE="$tmp/trace"
check state 41 REGMILL_STATE="$tmp/state"
[ $fail = 0 ] && echo "planted links: journal, undo file, its old temporary name, capture, dump, trace, state: each refused or passed over, targets unchanged"

# Modes under umask 000: new files 0644, the undo file 0600; existing ones keep theirs.
rm -rf "${tmp:?}"/*
(cd "$work/board" && umask 000 && REGMILL_TRACE="$tmp/trace" REGMILL_STATE="$tmp/state" \
  "$bin" PCI --journal="$tmp/j" --capture="$tmp/out.toml" 00=12345678 > /dev/null 2>&1 < /dev/null)
modes=$(cd "$tmp" && stat -c '%n %a' j j.undo.dat out.toml out.00-00.0.lspci trace state 2>&1 | tr '\n' ' ')
want="j 644 j.undo.dat 600 out.toml 644 out.00-00.0.lspci 644 trace 644 state 644 "
[ "$modes" = "$want" ] || { echo "modes under umask 000: $modes, expected $want"; fail=1; }
chmod 640 "$tmp"/*
(cd "$work/board" && umask 000 && REGMILL_TRACE="$tmp/trace" REGMILL_STATE="$tmp/state" \
  "$bin" PCI --journal="$tmp/j" --capture="$tmp/out.toml" 00=12345678 > /dev/null 2>&1 < /dev/null)
kept=$(cd "$tmp" && stat -c '%a' j j.undo.dat out.toml out.00-00.0.lspci trace state | sort -u | tr '\n' ' ')
[ "$kept" = "640 " ] || { echo "existing files' modes after a second run: $kept, expected 640"; fail=1; }
[ $fail = 0 ] && echo "modes under umask 000: $want; existing files kept 640"

# A folder that takes no temporary file (as another user, in root's folder):
# the journal ends the run before its first write.
rm -rf "$work/ro" && mkdir "$work/ro" "$work/rw" && chmod 755 "$work/ro" && chmod 777 "$work/rw"
touch "$work/ro/j" "$work/ro/j.undo.dat" && chmod 666 "$work/ro/j" && chmod 600 "$work/ro/j.undo.dat"
chown nobody "$work/ro/j.undo.dat"  # the user's own, as a run of its own left it
out=$(cd "$work/board" && other env REGMILL_TRACE="$work/rw/trace" "$bin" BOARD --journal="$work/ro/j" 51=3F 2>&1 < /dev/null)
rc=$?
if [ $rc != 44 ] || grep -q '^out 8 0023' "$work/rw/trace" || [ -s "$work/ro/j" ]; then
  echo "journal in a folder without room for a temporary file: exit $rc, $(grep -c '^out 8 0023' "$work/rw/trace") writes"
  echo "$out" | tail -2; fail=1
else
  echo "journal in a folder without room for a temporary file: exit 44 before the first write"
fi
exit $fail
