#!/usr/bin/env bash
# The journal under load: two runs journaling to one file at once, and
# journaling runs killed with SIGKILL at random moments.
#   journal.sh BIN [CONCURRENT KILLS]   (default 20 and 40 rounds; the full
#                                        check: REGMILL_STRESS_FULL=1, 100 and 200)
# Fails when a write of either concurrent run is missing from the journal or
# the undo file, when a write the trace of a killed run shows is not in its
# journal, or when its undo file, run on the registers as the trace left
# them, does not give back the state before the run exactly.
set -u
bin=$(readlink -f "${1:?usage: journal.sh path/to/regmill [concurrent kills]}")
if [ -n "${REGMILL_STRESS_FULL:-}" ]; then both=100 kills=200; else both=20 kills=40; fi
both=${2:-$both}
kills=${3:-$kills}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
{
  printf '[cpu]\ngeneration = 586\n[[indexed]]\nindex_port = 0x22\ndata_port = 0x23\nregisters = {'
  for r in 50 51 52 53 54 55 56 57; do printf ' "%s" = 0x%s,' $r $r; done
  printf ' "58" = 0x58 }\n'
} > machine.toml
{
  printf 'MODE INDEX\nINDEXPORT 22\nDATENPORT 23\n'
  for r in 50 51 52 53 54 55 56 57 58; do printf 'INDEX %s ; r%s\nBIT 7-0 ;\n' $r $r; done
} > BOARD.CFG
export REGMILL_MACHINE=machine.toml
unset REGMILL_TRACE REGMILL_STATE REGMILL_JOURNAL CHIPSET

# Two runs at once, 8 writes each, into one journal.
failed=0 lost=0 undo_lost=0
for ((i = 1; i <= both; i++)); do
  rm -f j j.undo.dat
  "$bin" BOARD QUIET 50=01 51=02 52=03 53=04 50=05 51=06 52=07 53=08 --journal=j > /dev/null 2>&1 < /dev/null & a=$!
  "$bin" BOARD QUIET 54=11 55=12 56=13 57=14 54=15 55=16 56=17 57=18 --journal=j > /dev/null 2>&1 < /dev/null & b=$!
  wait $a || failed=$((failed + 1))
  wait $b || failed=$((failed + 1))
  n=$(grep -c ' state=done' j)
  [ "$n" = 16 ] || lost=$((lost + 16 - n))
  u=$(grep -c '^5[0-7]=\$' j.undo.dat)
  [ "$u" = 16 ] || undo_lost=$((undo_lost + 16 - u))
done
echo "concurrent journals: $both rounds of 2 x 8 writes, $failed failed runs, $lost lines lost from the journal, $undo_lost from the undo file"

# The writes a trace shows: "REG VALUE" a line, in order.
traced() { [ -e "$1" ] || return 0; awk '$1 == "out" && $3 == "0022" { r = $4 } $1 == "out" && $3 == "0023" { print r, $4 }' "$1"; }
# The same from the journal: every line, done or not.
journaled() { sed -n 's/.* index=000000\(..\) width=8 old=.. new=\(..\) read=.. state=.*/\1 \2/p' "$1"; }

REGMILL_STATE=start "$bin" BOARD QUIET > /dev/null 2>&1 < /dev/null
cmds=(QUIET 50=A1 51=A2 52=A3 53=A4 54=A5 55=A6 56=A7 57=A8 58=A9 50=B1 52=B3 54=B5)
start=$(date +%s%N)
for ((i = 0; i < 5; i++)); do rm -f j j.undo.dat; "$bin" BOARD "${cmds[@]}" --journal=j > /dev/null 2>&1 < /dev/null; done
span=$(( ($(date +%s%N) - start) / 5000 ))  # microseconds per run
mkfifo pause && exec 3<> pause
missing=0 wrong=0 killed=0
for ((i = 1; i <= kills; i++)); do
  rm -f j j.undo.dat trace
  REGMILL_TRACE=trace "$bin" BOARD "${cmds[@]}" --journal=j > /dev/null 2>&1 < /dev/null & pid=$!
  read -r -t "$(printf '0.%06d' $(( (RANDOM * 32768 + RANDOM) % (span + 1) )))" -u 3
  kill -9 $pid 2>/dev/null && killed=$((killed + 1))
  wait $pid 2>/dev/null
  # every traced write has its journal line, in the same order
  t=$(traced trace) jl=$(journaled j 2>/dev/null)
  case $jl in "$t"*) ;; *) missing=$((missing + 1)); continue ;; esac
  # the registers as the killed run left them, then its undo file run on them
  cp start hw
  while read -r r v; do sed -i "s/^reg 0 000000$r 000000..$/reg 0 000000$r 000000$v/" hw; done <<< "$t"
  [ -e j.undo.dat ] && REGMILL_STATE=hw "$bin" BOARD DAT=j.undo.dat > /dev/null 2>&1 < /dev/null
  diff -q <(grep -v '^#' start) <(grep -v '^#' hw) > /dev/null || wrong=$((wrong + 1))
done
echo "kill -9: $kills rounds over ${span} us a run ($killed killed before their end): $missing traced writes" \
     "missing from the journal, $wrong undo files that did not restore the state"
[ $failed = 0 ] && [ $lost = 0 ] && [ $undo_lost = 0 ] && [ $missing = 0 ] && [ $wrong = 0 ]
