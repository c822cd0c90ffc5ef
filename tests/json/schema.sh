#!/usr/bin/env bash
# The --json document of every end-to-end case fits the schema in
# docs/json.md, and the validator itself refuses documents that do not.
#   schema.sh VALIDATE REGMILL
set -u
validate=$(readlink -f "$1") bin=$(readlink -f "$2")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# the first ```json block after "## Schema"
awk '/^## Schema/{on = 1} on && /^```json/{take = 1; next} take && /^```/{exit} take' "$here/../../docs/json.md" > "$work/schema.json"
[ -s "$work/schema.json" ] || { echo "docs/json.md: no schema block"; exit 1; }
fail=0
# a minimal document passes; the validator refuses a key too many, a wrong
# type and a lower-case hex value
reg='{"keyword":"INDEX","index":["50"],"mode":"INDEX","address":null,"msr":null,"width":8,"value":170,"hex":"AA","cpus":[],"comment":"","volatile":false,"expect":null,"verdict":null,"fields":[]}'
doc() { echo "{\"version\":2,\"file\":null,\"path\":null,\"host\":\"pc\",\"time\":\"2027-01-02T04:37:01Z\",\"machine\":\"hw\",\"commands\":[{\"command\":\"SHOW\",\"pci\":null,\"registers\":[$1]}],\"writes\":[],\"messages\":[],\"exit_code\":$2}"; }
doc "$reg" 0 > "$work/good.json"
"$validate" "$work/schema.json" "$work/good.json" || { echo "a minimal document is refused"; fail=1; }
i=0
for bad in "$(doc "$reg" '"0"')" "$(doc "${reg/\"fields\"/\"extra\":1,\"fields\"}" 0)" "$(doc "${reg/\"AA\"/\"aa\"}" 0)"; do
  i=$((i + 1))
  echo "$bad" > "$work/bad$i.json"
  if "$validate" "$work/schema.json" "$work/bad$i.json" 2>/dev/null; then echo "accepted: $bad"; fail=1; fi
done
# a check document: a finding without ends_run, or with a rule in words, is refused
check='{"version":2,"file":null,"path":null,"host":"pc","time":"2027-01-02T04:37:01Z","machine":"hw","findings":[F],"files":[{"file":"A.CFG","found":true,"findings":1}],"total":1,"exit_code":2}'
finding='{"file":"A.CFG","line":3,"rule":"reversed-bits","message":"m","ends_run":false}'
echo "${check/F/$finding}" > "$work/check.json"
"$validate" "$work/schema.json" "$work/check.json" || { echo "a check document is refused"; fail=1; }
for bad in "${finding/,\"ends_run\":false/}" "${finding/reversed-bits/Reversed bits}"; do
  echo "${check/F/$bad}" > "$work/badcheck.json"
  if "$validate" "$work/schema.json" "$work/badcheck.json" 2>/dev/null; then echo "accepted: $bad"; fail=1; fi
done
"$here/../e2e/run.sh" --json "$validate" "$work/schema.json" "$bin" || fail=1

# a drift document of every access mode, each with differences of that mode
ex=$here/../../examples
cd "$work" || exit 2
sed 's/^"1B" = .*/"1B" = 0xFEE00800/' "$ex/msr.toml" > msr-golden.toml
sed 's/^cr0 = .*/cr0 = 0x40000010/' "$ex/cr0.toml" > cr0-golden.toml
printf 'MODE DIRECT\nINDEX 80 ; POST code\nBIT 7-0 ; code\n' > direct.cfg
printf '[cpu]\ngeneration = 586\n[ports]\ndefault = 0x55\n' > direct.toml
printf '[cpu]\ngeneration = 586\n' > bare.toml
modes=
while read -r mode cfg here golden; do
  REGMILL_MACHINE=$here "$bin" "$cfg" --diff="$golden" --json > drift.json 2> /dev/null
  rc=$?
  [ $rc = 48 ] || { echo "drift of $cfg: exit $rc, expected 48"; fail=1; continue; }
  "$validate" "$work/schema.json" drift.json || { echo "drift of $cfg: does not fit the schema"; fail=1; }
  jq -e --arg m "$mode" 'any(.differences[]; .mode == $m)' drift.json > /dev/null || { echo "drift of $cfg: no $mode difference"; fail=1; }
  modes="$modes $mode"
done <<EOF2
DIRECT direct.cfg direct.toml bare.toml
INDEX $ex/cmos-rtc.cfg $ex/cmos-rtc.toml bare.toml
INDEX32 $ex/pci-header.cfg $ex/pci-header.toml bare.toml
RDMSR $ex/msr.cfg $ex/msr.toml msr-golden.toml
CR0 $ex/cr0.cfg $ex/cr0.toml cr0-golden.toml
MEM $ex/hpet.cfg $ex/hpet.toml bare.toml
EOF2
[ "$modes" = " DIRECT INDEX INDEX32 RDMSR CR0 MEM" ] || { echo "drift documents of the modes$modes only"; fail=1; }
exit $fail
