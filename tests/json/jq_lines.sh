#!/usr/bin/env bash
# Every jq example of docs/json.md runs as it stands there, from a folder
# where build/regmill is the program under test and examples/ the
# repository's: each command (an indented line naming build/regmill and jq,
# with the lines its trailing | continues) must end with 0, and the lines
# after it in its block are exactly what it writes.
#   jq_lines.sh REGMILL
set -u
bin=$(readlink -f "${1:?usage: jq_lines.sh path/to/regmill}")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/build"
ln -s "$bin" "$work/build/regmill"
ln -s "$root/examples" "$work/examples"
# one block a record: the command (\x1e between its lines), a tab, then the
# expected lines (\x1f between them)
awk '
  function flush() { if (cmd != "") print cmd "\t" want; cmd = ""; want = ""; cont = 0 }
  /^    / {
    line = substr($0, 5)
    if (cont) { cmd = cmd "\x1e" line; cont = (line ~ /\|[ ]*$/); next }
    if (cmd == "" && line ~ /build\/regmill/ && (line ~ /\| *jq / || line ~ /\|[ ]*$/)) { cmd = line; cont = (line ~ /\|[ ]*$/); next }
    if (cmd != "") { want = want (want == "" ? "" : "\x1f") line; next }
    next
  }
  { flush() }
  END { flush() }' "$root/docs/json.md" > "$work/blocks"
n=$(grep -c . "$work/blocks")
[ "$n" -ge 5 ] || { echo "docs/json.md: only $n jq examples found"; exit 1; }
fail=0
cd "$work" || exit 2
while IFS=$'\t' read -r cmd want; do
  cmd=${cmd//$'\x1e'/$'\n'}
  # as a shell runs the line: its status is jq's (regmill's 60 of a broken rule is what it shows)
  got=$(env -u REGMILL_CPU -u CHIPSET bash -c "$cmd" 2> err)
  rc=$?
  if [ $rc != 0 ]; then echo "docs/json.md: exit $rc: $cmd"; cat err; fail=1; continue; fi
  [ -n "$got" ] || { echo "docs/json.md: no output: $cmd"; fail=1; continue; }
  [ -z "$want" ] && continue
  if [ "$got" != "$(printf '%s' "$want" | tr '\037' '\n')" ]; then
    echo "docs/json.md: $cmd"; echo "  writes:"; printf '%s\n' "$got" | sed 's/^/    /'
    echo "  the page says:"; printf '%s' "$want" | tr '\037' '\n' | sed 's/^/    /'; fail=1
  fi
done < "$work/blocks"
[ $fail = 0 ] && echo "json-jq: $n jq examples of docs/json.md run verbatim, output as shown"
exit $fail
