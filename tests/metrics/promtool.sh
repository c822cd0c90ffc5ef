#!/usr/bin/env bash
# --metrics writes what promtool accepts, for every example run here; the
# EXPECT verdicts are its 0/1 gauges and the run ends 0 where the same run
# without it ends 60; label values keep quotes and backslashes escaped.
#   promtool.sh REGMILL     (skipped, exit 77, without promtool)
set -u
bin=$(readlink -f "${1:?usage: promtool.sh path/to/regmill}")
root=$(cd "$(dirname "$0")/../.." && pwd)
command -v promtool > /dev/null || { echo "no promtool (Debian package prometheus): skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$root/examples" || exit 2
fail=0

# machine | description file and options | how many expectations are met and not
cases=$(cat <<'TABLE'
fw-6series-locked.toml   | fw-6series.cfg --cpu=all   | 8 0
fw-6series-open.toml     | fw-6series.cfg --cpu=all   | 2 7
fw-300series-locked.toml | fw-300series.cfg --cpu=all | 8 0
fw-300series-open.toml   | fw-300series.cfg --cpu=all | 2 7
board.toml               | BOARD                      | 0 0
pcie.toml                | pcie.cfg --pci=all         | 0 0
msr-cpus.toml            | msr-cpus.cfg --cpu=all     | 0 0
hpet.toml                | hpet.cfg                   | 0 0
TABLE
)
while IFS='|' read -r machine run counts; do
  machine=$(echo $machine) run=$(echo $run) counts=$(echo $counts)
  # shellcheck disable=SC2086
  REGMILL_MACHINE=$machine "$bin" $run --metrics > "$work/m.prom" 2> "$work/m.err"
  rc=$?
  [ $rc = 0 ] || { echo "$machine $run: --metrics ended with $rc: $(cat "$work/m.err")"; fail=1; continue; }
  promtool check metrics < "$work/m.prom" > "$work/lint" 2>&1 || { echo "$machine $run: promtool: $(cat "$work/lint")"; fail=1; }
  got="$(grep -c '^regmill_expectation_met{.*} 1$' "$work/m.prom") $(grep -c '^regmill_expectation_met{.*} 0$' "$work/m.prom")"
  [ "$got" = "$counts" ] || { echo "$machine $run: expectations met/unmet $got, expected $counts"; fail=1; }
  grep -q '^regmill_exit_code{file=".*"} 0$' "$work/m.prom" || { echo "$machine $run: no exit code gauge"; fail=1; }
  grep -q '^regmill_field_value{' "$work/m.prom" || { echo "$machine $run: no field gauges"; fail=1; }
done <<< "$cases"

# the open PC: each open lock's gauge by its labels; without --metrics the run ends 60
REGMILL_MACHINE=fw-6series-open.toml "$bin" fw-6series.cfg --cpu=all --metrics > "$work/open.prom" 2> /dev/null
for want in 'register="88",address="80000088",field="D_LCK, SMRAM lock",bits="4",pci="",cpu=""} 0' \
            'register="3A:0",address="0000003A",field="lock",bits="0",pci="",cpu="2"} 0' \
            'register="3A:0",address="0000003A",field="lock",bits="0",pci="",cpu="0-1,3"} 1'; do
  grep -qF "regmill_expectation_met{file=\"fw-6series.cfg\",$want" "$work/open.prom" || { echo "open PC: no gauge $want"; fail=1; }
done
REGMILL_MACHINE=fw-6series-open.toml "$bin" fw-6series.cfg --cpu=all > /dev/null 2>&1
[ $? = 60 ] || { echo "open PC: without --metrics the run does not end with 60"; fail=1; }

# a PC the file does not fit: each rule not applicable, none met or unmet, exit 61
REGMILL_MACHINE=fw-300series-locked.toml "$bin" fw-6series.cfg --cpu=all --metrics > "$work/na.prom" 2> /dev/null
[ $? = 61 ] || { echo "a PC the file does not fit: --metrics does not end with 61"; fail=1; }
promtool check metrics < "$work/na.prom" > "$work/lint" 2>&1 || { echo "not applicable: promtool: $(cat "$work/lint")"; fail=1; }
got="$(grep -c '^regmill_expectation_applicable{.*} 0$' "$work/na.prom") $(grep -c '^regmill_expectation_met{' "$work/na.prom")"
[ "$got" = "8 0" ] || { echo "not applicable: applicable-0/met gauges $got, expected 8 0"; fail=1; }
grep -qF 'regmill_expectation_applicable{file="fw-6series.cfg",register="3A:0",address="",field="lock",bits="0",pci="",cpu=""} 0' "$work/na.prom" ||
  { echo "not applicable: no gauge for the feature-control lock"; fail=1; }

# quotes, backslashes and a code page 437 letter in the names
printf 'MODE INDEX\nINDEXPORT 22\nDATENPORT 23\nINDEX 50 ; r\nBIT 7 ;say "a\\\\b" \x94\nEXPECT 1\n' > "$work/Q.CFG"
REGMILL_MACHINE=board.toml "$bin" "$work/Q.CFG" --metrics > "$work/q.prom" 2> /dev/null
promtool check metrics < "$work/q.prom" > "$work/lint" 2>&1 || { echo "escapes: promtool: $(cat "$work/lint")"; cat "$work/q.prom"; fail=1; }
grep -qF 'field="say \"a\\\\b\" ö"' "$work/q.prom" || { echo "escapes: the field label is not escaped"; cat "$work/q.prom"; fail=1; }

# one document instead of the report: not two
"$bin" BOARD --metrics --json > /dev/null 2>&1
[ $? = 46 ] || { echo "--metrics --json does not end with 46"; fail=1; }

[ $fail = 0 ] && echo "metrics: every example's --metrics passes promtool check metrics, verdicts as gauges"
exit $fail
