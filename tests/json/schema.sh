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
reg='{"keyword":"INDEX","index":["50"],"mode":"INDEX","address":null,"width":8,"value":170,"hex":"AA","cpus":[],"comment":"","volatile":false,"expect":null,"verdict":null,"fields":[]}'
doc() { echo "{\"version\":2,\"file\":null,\"machine\":\"hw\",\"commands\":[{\"command\":\"SHOW\",\"pci\":null,\"registers\":[$1]}],\"writes\":[],\"messages\":[],\"exit_code\":$2}"; }
doc "$reg" 0 > "$work/good.json"
"$validate" "$work/schema.json" "$work/good.json" || { echo "a minimal document is refused"; fail=1; }
i=0
for bad in "$(doc "$reg" '"0"')" "$(doc "${reg/\"fields\"/\"extra\":1,\"fields\"}" 0)" "$(doc "${reg/\"AA\"/\"aa\"}" 0)"; do
  i=$((i + 1))
  echo "$bad" > "$work/bad$i.json"
  if "$validate" "$work/schema.json" "$work/bad$i.json" 2>/dev/null; then echo "accepted: $bad"; fail=1; fi
done
"$here/../e2e/run.sh" --json "$validate" "$work/schema.json" "$bin" || fail=1
exit $fail
