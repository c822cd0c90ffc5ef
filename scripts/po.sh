#!/usr/bin/env bash
# After a message of src/messages/messages.cpp is added or changed: extracts
# the table's German texts (the message ids) with xgettext and merges them
# into every po/LANG.po, where a new message then stands with an empty
# msgstr and a changed one as fuzzy, to be translated. The catalogue test
# (ctest -R Catalogue) names every message id without a translation.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
pot=$(mktemp)
trap 'rm -f "$pot"' EXIT
# xgettext knows no CP437; the letters the table uses (äöüÄÖÜß) have the same bytes in CP850
xgettext --extract-all --from-code=CP850 --language=C++ --no-location --package-name=regmill \
  -o "$pot" src/messages/messages.cpp
for po in po/*.po; do msgmerge --quiet --update --backup=none --no-location "$po" "$pot"; done
# the date of each extraction would make every merge a change
sed -i '/^"POT-Creation-Date: /d' po/*.po
