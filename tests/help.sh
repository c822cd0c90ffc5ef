#!/usr/bin/env bash
# --help fits a terminal of 80 columns, has a row for every exit code of the
# README's table and names every variable of its environment table, and its
# examples run on the shipped simulated PC.
#   help.sh BIN
set -u
export LC_ALL=C.UTF-8
bin=$(readlink -f "${1:?usage: help.sh path/to/regmill}")
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
# in English too: the same columns and rows
for lang in C.UTF-8 en_US.UTF-8; do
  help=$(LC_ALL=$lang "$bin" --help) || { echo "--help: exit $?"; exit 1; }
  while IFS= read -r line; do
    # the shell's own count, of characters in this UTF-8 locale
    [ "${#line}" -le 80 ] || { echo "$lang: wider than 80 columns (${#line}): $line"; fail=1; }
  done <<< "$help"
  for code in $(awk '/^## Exit codes/ {on = 1} on && /^\| [0-9]+ \|/ {print $2} on && /^## / && !/Exit codes/ {exit}' "$root/README.md"); do
    grep -qE "^ *$code  " <<< "$help" || { echo "$lang: exit code $code has no row"; fail=1; }
  done
done
help=$(LC_ALL=C.UTF-8 "$bin" --help)
for var in $(awk '/^\| Variable \|/ {on = 1; next} on && !/^\|/ {exit} on && /^\| `/ {v = $0; sub(/^\| `/, "", v); sub(/[=`].*/, "", v); print v}' "$root/README.md"); do
  grep -qw -- "$var" <<< "$help" || { echo "variable $var is not named"; fail=1; }
done
# the examples, on a copy of the shipped files and simulated PC
cp -r "$root/examples/." "$work"
cd "$work" || exit 2
examples=$(sed -n '/^Beispiele:/,/^$/p' <<< "$help" | grep '^  regmill ')
[ "$(grep -c . <<< "$examples")" = 3 ] || { echo "not three examples: $examples"; fail=1; }
while read -r _ args; do
  args=${args%%   *}
  # shellcheck disable=SC2086
  REGMILL_MACHINE=board.toml "$bin" $args > out.txt 2> err.txt < /dev/null
  rc=$?
  [ $rc = 0 ] && grep -v "^$" out.txt | tail -1 | grep -qx ok || { echo "example 'regmill $args': exit $rc"; cat out.txt err.txt; fail=1; }
done <<< "$examples"
[ $fail = 0 ] && echo "help: 80 columns, every exit code and variable, three examples that run"
[ $fail = 0 ]
