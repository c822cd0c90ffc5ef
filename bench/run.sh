#!/usr/bin/env bash
# Measures regmill: the in-process benchmark of a display pass, then the
# whole program side by side with references (wholeprog.py): a display pass
# against the awk floor of the shared benchmark, show-one and set commands
# and the same pass with --json against the display pass, peak memory on
# large description and command files, many macro definitions, journaled
# writes against writes without a journal, a PCI
# header on the real machine against setpci, and every PCI function
# (--pci=all) against lspci -vvv -xxx. Each figure is printed with its goal.
# usage: bench/run.sh [lines]
#   BENCH_ROUNDS=n runs per figure (default 7); BENCH_SHARED=dir the shared benchmark
set -euo pipefail
cd "$(dirname "$0")/.."
lines=${1:-200000}
cmake -S . -B build-bench -DREGMILL_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j2 --target regmill regmill_bench >/dev/null
build-bench/bench/regmill_bench
shared=$(cd "${BENCH_SHARED:-../shared/bench}" 2>/dev/null && pwd) || { echo "no ../shared/bench (or BENCH_SHARED): whole-program run skipped"; exit 0; }
[ -x /usr/bin/time ] || { echo "no /usr/bin/time (Debian package time): whole-program run skipped"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$shared/gencfg.py" "$lines" "$work/BENCH.CFG" "$work/bench.machine"
python3 "$shared/gencfg.py" 17 "$work/SMALL.CFG" "$work/small.machine"
# large files: the benchmark file again and again, about 50 and 100 MB
for i in $(seq 11); do cat "$work/BENCH.CFG"; done > "$work/BIG50.CFG"
for i in $(seq 21); do cat "$work/BENCH.CFG"; done > "$work/BIG100.CFG"
awk 'BEGIN { split("1000 1000=%1XXXXXXX QUIET 1000=55 VERBOSE SHOW", c); for (i = 0; i < 100000; i++) print c[i % 6 + 1] }' \
  > "$work/CMDS.TXT"
for n in 10000 100000; do
  awk -v n=$n 'BEGIN { for (i = 0; i < n; i++) print "MACRO M" i "=0" }' > "$work/MAC$((n / 1000))K.CFG"
done
python3 bench/wholeprog.py "$PWD/build-bench/regmill" "$work" "$shared" "$PWD/examples/pci-header.cfg"
