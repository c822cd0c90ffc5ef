#!/usr/bin/env bash
# The state file under load: two runs on one state file at once, and runs
# killed with SIGKILL at random moments.
#   state.sh BIN [ROUNDS]     (default 100 rounds of each)
# Fails when a completed run's write is lost, when a run refuses the file
# another left, or when a killed run leaves anything but the old or the new
# state, or a trace cut inside a line.
set -u
bin=$(readlink -f "${1:?usage: state.sh path/to/regmill [rounds]}")
rounds=${2:-100}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
cat > machine.toml <<'TOML'
[cpu]
generation = 586
[[indexed]]
index_port = 0x22
data_port = 0x23
registers = { "50" = 0x00, "51" = 0x00 }
TOML
cat > BOARD.CFG <<'CFG'
MODE INDEX
INDEXPORT 22
DATENPORT 23
INDEX 50 ; first
BIT 7-0 ;
INDEX 51 ; second
BIT 7-0 ;
CFG
export REGMILL_MACHINE=machine.toml
unset REGMILL_TRACE CHIPSET

run() { REGMILL_STATE=$1 "$bin" BOARD "${@:2}" > /dev/null 2>&1 < /dev/null; }
reg() { sed -n "s/^reg 0 000000$2 000000\(..\)$/\1/p" "$1"; }

# Two runs at once, each writing a register of its own; both writes must be
# in the file afterwards and the next run must accept it.
lost=0 refused=0 failed=0
for ((i = 1; i <= rounds; i++)); do
  v=$(printf '%02X' $((i % 256)))
  run state 50=$v & a=$!
  run state 51=$v & b=$!
  wait $a || failed=$((failed + 1))
  wait $b || failed=$((failed + 1))
  run state QUIET || refused=$((refused + 1))
  [ "$(reg state 50)" = "$v" ] || lost=$((lost + 1))
  [ "$(reg state 51)" = "$v" ] || lost=$((lost + 1))
done
echo "concurrent writers: $rounds rounds, $failed failed runs, $lost lost writes, $refused refused files"

# How long one run takes, to spread the kills over all of it.
rm -f state
start=$(date +%s%N)
for ((i = 0; i < 20; i++)); do run state 50=11; done
span=$(( ($(date +%s%N) - start) / 20000 ))  # microseconds per run
[ "$span" -gt 0 ] || span=1000

# A pause without starting a process: a read that times out on a FIFO.
mkfifo pause && exec 3<> pause
old=0 new=0 other=0 refused_after=0 cut=0
for ((i = 1; i <= rounds; i++)); do
  v=$(printf '%02X' $((i % 256)))
  cp state before && cp state expected
  run expected 50=$v
  rm -f trace
  REGMILL_STATE=state REGMILL_TRACE=trace "$bin" BOARD 50=$v > /dev/null 2>&1 < /dev/null & pid=$!
  read -r -t "$(printf '0.%06d' $(( (RANDOM * 32768 + RANDOM) % (span + 1) )))" -u 3
  kill -9 $pid 2>/dev/null
  wait $pid 2>/dev/null
  if cmp -s state before; then old=$((old + 1))
  elif cmp -s state expected; then new=$((new + 1))
  else other=$((other + 1)); fi
  run state QUIET || refused_after=$((refused_after + 1))
  [ ! -s trace ] || [ -z "$(tail -c 1 trace)" ] || cut=$((cut + 1))
done
left=$(ls | grep -c '^state\.tmp\.')
echo "kill -9: $rounds rounds over ${span} us a run: $old old state, $new new state, $other other," \
     "$refused_after refused by the next run, $left temporary files left (never read), $cut traces cut inside a line"
[ $lost = 0 ] && [ $refused = 0 ] && [ $failed = 0 ] && [ $other = 0 ] && [ $refused_after = 0 ] && [ $cut = 0 ]
