#!/usr/bin/env bash
# Every e2e case run once more with --capture, then on the captured machine:
# the report and the exit code must be the same (a --json document and a
# --diff report name their machine, a --json document its time: these are
# left out of the comparison). Cases whose machine file cannot be loaded
# (exit 41), cases of several steps and cases with a file no-replay (it
# says why: a machine a capture has no form for) are passed over.
set -u
bin=$(readlink -f "${1:?usage: capture_replay.sh path/to/regmill}")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pass=0 fail=0
. "$here/cases.sh"
list=$(e2e_cases "$here" "$work/tables") && mapfile -t cases <<<"$list" || exit 2
# a --json document and a --diff report name the machine they ran on, and a
# --json document the second it ran in
unnamed='s/"machine":"[^"]*"/"machine":M/; s/"time":"[0-9T:Z-]*"/"time":T/; s/^Vergleich: [^|]* |/Vergleich: M |/'
for dir in "${cases[@]}"; do
  name=$(basename "$dir")
  [ -f "$dir/script" ] || [ -f "$dir/no-replay" ] || [ ! -f "$dir/machine.toml" ] && continue
  rm -rf "$work/case" && cp -rL "$dir" "$work/case" && cd "$work/case" || exit 2
  args=() envs=(-u CHIPSET -u REGMILL_TRACE -u REGMILL_STATE -u REGMILL_JOURNAL -u NO_COLOR)
  if [ -f args ]; then while IFS= read -r l || [ -n "$l" ]; do args+=("$l"); done < args; fi
  if [ -f env ]; then while IFS= read -r l || [ -n "$l" ]; do [ -n "$l" ] && envs+=("$l"); done < env; fi
  input=/dev/null
  [ -f stdin ] && input=stdin
  env "${envs[@]}" REGMILL_MACHINE=machine.toml timeout 20 "$bin" "${args[@]}" --capture="$work/case/cap.toml" < "$input" > first.out 2>&1
  rc1=$?
  [ $rc1 = 41 ] && continue
  env "${envs[@]}" REGMILL_MACHINE="$work/case/cap.toml" timeout 20 "$bin" "${args[@]}" < "$input" > replay.out 2>&1
  rc2=$?
  if [ $rc1 = $rc2 ] && cmp -s <(sed "$unnamed" first.out) <(sed "$unnamed" replay.out); then
    pass=$((pass + 1))
  else
    echo "$name: exit $rc1 then $rc2"; diff first.out replay.out | head -20; fail=$((fail + 1))
  fi
done
echo "capture and replay: $pass passed, $fail failed"
[ $fail = 0 ]
