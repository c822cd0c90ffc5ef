#!/usr/bin/env bash
# Builds the fuzz target with clang and runs it for a bounded time on a seed
# corpus of the shipped and tested description files. usage: run.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DREGMILL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target regmill_fuzz >/dev/null
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
i=0
for f in examples/*.CFG tests/e2e/*/*.CFG; do
  i=$((i + 1))
  { echo SHOW; cat "$f"; } > "$corpus/seed$i"
  if [ -f "$(dirname "$f")/args" ]; then
    { sed -n 2p "$(dirname "$f")/args"; cat "$f"; } > "$corpus/cmd$i"
  fi
done
build-fuzz/fuzz/regmill_fuzz -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus" 2>&1 | tail -5
