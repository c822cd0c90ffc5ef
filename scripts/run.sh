#!/usr/bin/env bash
# Builds regmill and shows the demo chipset of the shipped simulated PC.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target regmill >/dev/null
REGMILL_MACHINE=examples/board.toml exec build/regmill examples/BOARD "$@"
