#!/usr/bin/env bash
# Every description file in examples/ checks clean: --check ends with 0 and prints nothing.
set -u
bin=$(readlink -f "${1:?usage: check_examples.sh path/to/regmill}")
cd "$(dirname "$0")/../examples" || exit 2
fail=0 n=0
for f in *.CFG *.cfg; do
  [ -e "$f" ] || continue
  n=$((n + 1))
  out=$(env -u CHIPSET REGMILL_MACHINE=none.toml "$bin" --check "$f" 2>&1)
  rc=$?
  if [ $rc != 0 ] || [ -n "$(printf '%s' "$out" | tr -d '\n')" ]; then
    echo "$f: exit $rc"; printf '%s\n' "$out"; fail=1
  fi
done
echo "check: $n example files"
exit $fail
