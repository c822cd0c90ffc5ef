#!/usr/bin/env bash
# The units of examples/systemd/, installed into a temporary prefix with the
# program and its man page beside them, pass systemd-analyze verify (which
# fails without the program); then their ExecStart lines run, as systemd
# would run them, on the simulated PC: the apply unit writes setup.dat's
# values and journals them, the report unit writes metrics promtool
# accepts and a drift document.
#   verify.sh REGMILL      (skipped, exit 77, without systemd-analyze)
set -u
bin=$(readlink -f "${1:?usage: verify.sh path/to/regmill}")
root=$(cd "$(dirname "$0")/../.." && pwd)
command -v systemd-analyze > /dev/null || { echo "no systemd-analyze (Debian package systemd): skipped"; exit 77; }
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail=0

# the installation: program, man page, configuration and units with their paths
mkdir -p "$prefix/bin" "$prefix/share/man/man1" "$prefix/etc/regmill" "$prefix/units" "$prefix/log" "$prefix/state" "$prefix/textfiles"
install -m 0755 "$bin" "$prefix/bin/regmill"
install -m 0644 "$root/regmill.1" "$prefix/share/man/man1/"
for f in "$root"/examples/systemd/*.service "$root"/examples/systemd/*.timer; do
  sed -e "s|/usr/local/bin/regmill|$prefix/bin/regmill|g" -e "s|/etc/regmill/|$prefix/etc/regmill/|g" \
      -e "s|/var/log/regmill/|$prefix/log/|g" "$f" > "$prefix/units/$(basename "$f")"
done
units=("$prefix"/units/*)
[ ${#units[@]} -ge 3 ] || { echo "examples/systemd: expected an apply service, a report service and its timer"; exit 1; }
MANPATH=$prefix/share/man systemd-analyze verify "${units[@]}" > "$prefix/verify.out" 2>&1 ||
  { echo "systemd-analyze verify:"; cat "$prefix/verify.out"; fail=1; }
# without the program beside them the same units fail
mv "$prefix/bin/regmill" "$prefix/bin/regmill.away"
if MANPATH=$prefix/share/man systemd-analyze verify "${units[@]}" > /dev/null 2>&1; then
  echo "systemd-analyze verify passes units whose program is missing"; fail=1
fi
mv "$prefix/bin/regmill.away" "$prefix/bin/regmill"

# what the units run, on the simulated PC
cp "$root/examples/BOARD.CFG" "$prefix/etc/regmill/board.cfg"
cp "$root/examples/fw-300series.cfg" "$prefix/etc/regmill/rules.cfg"
printf '51=3F\n' > "$prefix/etc/regmill/setup.dat"
cp "$root/examples/board.toml" "$root/examples/bridge.lspci" "$prefix/"
cp "$root/examples/fw-300series-open.toml" "$root/examples/fw-300series-open.lspci" "$prefix/"
REGMILL_MACHINE=$prefix/board.toml "$bin" "$prefix/etc/regmill/board.cfg" --capture="$prefix/etc/regmill/golden.toml" > /dev/null ||
  { echo "the golden capture failed"; exit 1; }
execs() { sed -n 's/^ExecStart=//p' "$prefix/units/$1"; }
export STATE_DIRECTORY=$prefix/state TEXTFILES=$prefix/textfiles
while IFS= read -r line; do
  eval "REGMILL_MACHINE=$prefix/board.toml REGMILL_STATE=$prefix/board.state $line" > /dev/null 2>&1 ||
    { echo "regmill-apply.service: $line ended with $?"; fail=1; }
done < <(execs regmill-apply.service)
grep -q ' old=3C new=3F .*state=done' "$prefix/log/apply.log" 2> /dev/null || { echo "regmill-apply.service: no journal line of 51=3F"; fail=1; }
while IFS= read -r line; do
  # the rules on the open PC, the drift on the demo PC after the write above
  case $line in
    *rules.cfg*) m="REGMILL_MACHINE=$prefix/fw-300series-open.toml" ;;
    *) m="REGMILL_MACHINE=$prefix/board.toml REGMILL_STATE=$prefix/board.state" ;;
  esac
  eval "$m $line" 2> /dev/null ||
    { echo "regmill-report.service: $line ended with $?"; fail=1; }
done < <(execs regmill-report.service)
if command -v promtool > /dev/null; then
  promtool check metrics < "$prefix/textfiles/regmill.prom" > /dev/null 2>&1 || { echo "regmill-report.service: the metrics fail promtool"; fail=1; }
fi
grep -q '^regmill_expectation_met{.*field="lock".*cpu="2"} 0$' "$prefix/textfiles/regmill.prom" 2> /dev/null ||
  { echo "regmill-report.service: the metrics lack the open lock"; fail=1; }
[ "$(jq -c '[.exit_code, [.differences[].index]]' "$prefix/state/drift.json" 2> /dev/null)" = '[48,[["51"],["50","51"]]]' ] ||
  { echo "regmill-report.service: drift.json: $(cat "$prefix/state/drift.json" 2> /dev/null)"; fail=1; }

[ $fail = 0 ] && echo "systemd: ${#units[@]} units pass systemd-analyze verify; their commands apply, journal, measure and compare"
exit $fail
