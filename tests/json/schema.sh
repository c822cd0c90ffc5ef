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
# the validator refuses what the writer never writes: documents of real
# runs, each changed once (a key too many, a wrong type, a lower-case hex
# value; a finding without ends_run, a rule in words)
ex=$here/../../examples
REGMILL_MACHINE=$ex/board.toml "$bin" "$ex/BOARD" --json > "$work/good.json"
printf 'MODE INDEX\nINDEXPORT 22\nDATENPORT 23\nINDEX 50 ; r\nBIT 0-7 ; reversed\n' > "$work/REVERSED.CFG"
"$bin" --check --json "$work/REVERSED.CFG" > "$work/check.json"
jq -e '.findings[0].rule == "reversed-bits"' "$work/check.json" > /dev/null || { echo "no reversed-bits finding to change"; fail=1; }
for f in good.json check.json; do
  "$validate" "$work/schema.json" "$work/$f" || { echo "a document of a real run is refused: $f"; fail=1; }
done
i=0
while read -r base change; do
  i=$((i + 1))
  jq -c "$change" "$work/$base" > "$work/bad$i.json"
  if cmp -s <(jq -c . "$work/$base") "$work/bad$i.json"; then echo "$change changes nothing in $base"; fail=1; fi
  if "$validate" "$work/schema.json" "$work/bad$i.json" 2>/dev/null; then echo "accepted: $base with $change"; fail=1; fi
done <<'EOF2'
good.json .exit_code = "0"
good.json .commands[0].registers[0] += {"extra": 1}
good.json (.commands[].registers[] | select(.hex != null and (.hex | test("[A-F]"))) | .hex) |= ascii_downcase
check.json del(.findings[0].ends_run)
check.json .findings[0].rule = "Reversed bits"
EOF2
"$here/../e2e/run.sh" --json "$validate" "$work/schema.json" "$bin" || fail=1

# a drift document of every access mode, each with differences of that mode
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
