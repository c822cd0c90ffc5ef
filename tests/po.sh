#!/usr/bin/env bash
# xgettext reads every message of the table from src/messages/messages.cpp,
# and po/en.po translates each one it reads (no fuzzy entry counts): the
# message ids stay the German texts of the table.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
command -v xgettext > /dev/null || { echo "po: xgettext not installed"; exit 77; }
pot=$(mktemp)
trap 'rm -f "$pot"' EXIT
xgettext --extract-all --from-code=CP850 --language=C++ --no-location -o "$pot" "$root/src/messages/messages.cpp" || exit 1
n=$(grep -c '^msgid ' "$pot")
[ "$n" -gt 200 ] || { echo "po: xgettext read only $n texts from the message table"; exit 1; }
for po in "$root"/po/*.po; do
  msgcmp "$po" "$pot" || { echo "po: $(basename "$po") lacks a translation (run scripts/po.sh, then translate)"; exit 1; }
done
echo "po: $((n - 1)) message ids, every one translated"
