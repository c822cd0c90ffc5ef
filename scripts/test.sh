#!/usr/bin/env bash
# Builds regmill with warnings as errors and runs every test; runs the fuzz
# target for a bounded time; then builds once more under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
cmake -S . -B build -DREGMILL_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")
fuzz/run.sh "${REGMILL_FUZZ_SECONDS:-60}"
cmake -S . -B build-asan -DREGMILL_WERROR=ON -DREGMILL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j"$jobs")
