#!/usr/bin/env bash
# Every description file in examples/ checks clean: --check ends with 0 and
# prints nothing. In every e2e case whose run ends without an error, no
# finding of its description files says that a run ends, and its command
# files check clean against the description file the case runs, as do the
# machine files of examples/ and of those cases.
set -u
bin=$(readlink -f "${1:?usage: check_examples.sh path/to/regmill}")
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/../examples" || exit 2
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
for f in *.toml; do
  [ -e "$f" ] || continue
  n=$((n + 1))
  out=$(env -u CHIPSET "$bin" --check "$f" 2>&1)
  rc=$?
  if [ $rc != 0 ]; then echo "$f: exit $rc"; printf '%s\n' "$out"; fail=1; fi
done
echo "check: $n example files, description and machine files"
cases=0 files=0 dats=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/e2e/cases.sh"
list=$(e2e_cases "$here/e2e" "$work") && mapfile -t dirs <<<"$list" || exit 2
for dir in "${dirs[@]}"; do
  [ -f "$dir/args" ] && [ ! -f "$dir/script" ] || continue
  [ "$(cat "$dir/expected.rc" 2>/dev/null || echo 0)" = 0 ] || continue
  cd "$dir" || exit 2
  cases=$((cases + 1))
  for f in *.CFG *.cfg; do
    [ -e "$f" ] || continue
    files=$((files + 1))
    out=$(env -u CHIPSET "$bin" --check "$f" 2>&1 | grep 'beendet den Lauf')
    if [ -n "$out" ]; then echo "e2e/$(basename "$dir")/$f: a run without error, but:"; printf '%s\n' "$out"; fail=1; fi
  done
  if [ -f machine.toml ]; then
    files=$((files + 1))
    # as run.sh runs it: its shared dumps are links out of the folder,
    # which a machine file may not follow
    rm -rf "$work/machine" && cp -rL . "$work/machine"
    out=$(cd "$work/machine" && env -u CHIPSET "$bin" --check machine.toml 2>&1)
    if [ $? != 0 ]; then echo "e2e/$(basename "$dir")/machine.toml:"; printf '%s\n' "$out"; fail=1; fi
  fi
  desc=$(head -n 1 args)
  while IFS= read -r a; do
    case "$a" in
      DAT=*|dat=*)
        dats=$((dats + 1))
        input=/dev/null
        [ -f stdin ] && input=stdin  # DAT=-: the case's standard input
        out=$(env -u CHIPSET "$bin" --check "$desc" "${a//@CASE@/$PWD}" 2>&1 < "$input")
        if [ $? != 0 ]; then echo "e2e/$(basename "$dir"): $desc $a:"; printf '%s\n' "$out"; fail=1; fi ;;
    esac
  done < <(tail -n +2 args)
done
echo "check: $files description and machine files and $dats command files of $cases e2e cases whose run ends without an error"
exit $fail
