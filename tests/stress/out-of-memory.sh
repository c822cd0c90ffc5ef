#!/usr/bin/env bash
# A run that runs out of memory while it reads its state file ends through
# the one place for unexpected ends: exit 43 with a message, and the state
# file is left exactly as it was. (Not under the sanitizers: they need far
# more address space than the limit leaves.)
#   out-of-memory.sh BIN
set -u
bin=$(readlink -f "${1:?usage: out-of-memory.sh path/to/regmill}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
printf '[cpu]\ngeneration = 586\n' > machine.toml
printf 'WRITELN never shown\n' > BOARD.CFG
# 12 MB of valid lines: reading them needs more than the limit below leaves
awk 'BEGIN { for (i = 0; i < 400000; i++) printf "msr %08X 0000000000000000\n", i }' > state
cp state before
out=$( (ulimit -v 20000; REGMILL_MACHINE=machine.toml REGMILL_STATE=state "$bin" BOARD 2>&1 < /dev/null); echo "rc=$?")
ok=1
case $out in *"Interner Fehler (zu wenig Speicher), regmill abgebrochen"*) ;; *) echo "no message: $out"; ok=0 ;; esac
case $out in *rc=43) ;; *) echo "exit code: $out"; ok=0 ;; esac
cmp -s state before || { echo "the state file was changed"; ok=0; }
[ "$(ls)" = "$(printf 'BOARD.CFG\nbefore\nmachine.toml\nstate')" ] || { echo "files left: $(ls)"; ok=0; }
REGMILL_MACHINE=machine.toml REGMILL_STATE=state "$bin" BOARD > /dev/null 2>&1 < /dev/null || { echo "next run refused the state"; ok=0; }
[ $ok = 1 ] && echo "out of memory: exit 43, state file unchanged"
[ $ok = 1 ]
