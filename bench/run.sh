#!/usr/bin/env bash
# Measures a display pass: the in-process benchmark, then the whole program
# on a generated file against the awk floor of the shared benchmark.
# usage: bench/run.sh [lines]
set -euo pipefail
cd "$(dirname "$0")/.."
lines=${1:-200000}
cmake -S . -B build-bench -DREGMILL_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j"$(nproc)" --target regmill regmill_bench >/dev/null
build-bench/bench/regmill_bench
shared=../shared/bench
[ -f "$shared/gencfg.py" ] || { echo "no $shared/gencfg.py: whole-program run skipped"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$shared/gencfg.py" "$lines" "$work/BENCH.CFG" "$work/bench.machine"
bin=$PWD/build-bench/regmill
cd "$work"
t() { local s; s=$(date +%s.%N); "$@" > /dev/null; python3 -c "print(round($(date +%s.%N) - $s, 3))"; }
echo "regmill SHOW, $lines lines: $(t env REGMILL_MACHINE=bench.machine "$bin" BENCH) s"
echo "awk floor,    $lines lines: $(t awk -f "$OLDPWD/$shared/baseline.awk" BENCH.CFG) s"
