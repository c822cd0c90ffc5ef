#!/usr/bin/env bash
# Builds regmill with warnings as errors and runs every test, then once more
# under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
cmake -S . -B build -DREGMILL_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")
cmake -S . -B build-asan -DREGMILL_WERROR=ON -DREGMILL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j"$jobs")
# the fuzz target over the whole interpreter, for a bounded time
fuzz/run.sh "${REGMILL_FUZZ_SECONDS:-60}"
