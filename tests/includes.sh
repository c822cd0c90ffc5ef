#!/usr/bin/env bash
# Imports run one way, down: every include of src/ goes to a folder of the
# same layer or a lower one, as the README's "Layers" list orders them, and
# no files include each other in a circle (a source and its header count as
# one file). Fails naming each include against the order and each circle,
# and each folder the README's "Layout" does not name with its main header.
set -u
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
src="$root/src"
fail=0

# "N. `a/`, `b/`: why" under "## Layers", bottom first -> "a/ N" lines
layers=$(awk '/^## /{on = ($0 == "## Layers")} on && /^[0-9]+\. /{
    n = $1 + 0; line = $0
    while (match(line, /`[^`]*\/`/)) { print substr(line, RSTART + 1, RLENGTH - 2), n; line = substr(line, RSTART + RLENGTH) }
  }' "$root/README.md")
[ -n "$layers" ] || { echo "README.md: no \"## Layers\" list"; exit 1; }

# The layer of a path below src/ (in $REPLY): that of the longest folder
# listed for it. No subshell: it runs for every file.
mapfile -t layer_lines <<<"$layers"
layer_of() {
  local best="" dir num line
  REPLY=""
  for line in "${layer_lines[@]}"; do
    dir=${line% *} num=${line##* }
    case "$1" in "$dir"*) [ ${#dir} -gt ${#best} ] && { best=$dir; REPLY=$num; } ;; esac
  done
}
declare -A layer
files=$(cd "$src" && find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | sort)
for f in $files; do
  layer_of "$f"
  layer[$f]=$REPLY
  [ -n "${layer[$f]}" ] || { echo "src/$f: its folder has no place in README.md's Layers list"; fail=1; }
done

# "`a/` (`a.h`)" under "## Layout" -> "a/ a.h" lines
layout=$(awk '/^## /{on = ($0 == "## Layout")} on' "$root/README.md" | tr '\n' ' ' |
  grep -o '`[a-z0-9_/]*/` *(`[a-z0-9_]*\.h`)' | tr -d '`()')
# the folders that hold sources (an empty one a move left behind holds none)
for dir in $(printf '%s\n' $files | sed -n 's|/[^/]*$|/|p' | sort -u); do
  header=$(awk -v d="$dir" '$1 == d {print $2}' <<<"$layout")
  if [ -z "$header" ]; then echo "src/$dir: README.md's Layout does not name it with its main header"; fail=1
  elif [ ! -f "$src/$dir$header" ]; then echo "src/$dir: README.md's Layout names $header, which it does not hold"; fail=1
  fi
done

# "file include" for every quoted include of every file, in one pass
includes=$(cd "$src" && awk '/^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*"/ {
    inc = $0; sub(/^[^"]*"/, "", inc); sub(/".*/, "", inc); print FILENAME, inc }' $files)
edges=""
while read -r f inc; do
  [ -n "$f" ] || continue
  [ -n "${layer[$f]}" ] || continue
  [ -n "$inc" ] || continue
  [ -e "$src/$inc" ] || continue  # a system header
  to=${layer[$inc]}
  [ -n "$to" ] || continue
  if [ "$to" -gt "${layer[$f]}" ]; then
    echo "src/$f (layer ${layer[$f]}) includes $inc (layer $to): runs up"
    fail=1
  fi
  a=${f%.*} b=${inc%.*}
  [ "$a" = "$b" ] || edges+="$a $b"$'\n'
done <<<"$includes"

loops=$(printf '%s' "$edges" | tsort 2>&1 >/dev/null)
if [ -n "$loops" ]; then
  echo "files that include each other in a circle:"
  echo "$loops" | grep -v 'input contains a loop' | sed 's/^tsort: /  src\//'
  fail=1
fi
[ $fail = 0 ] && echo "includes: $(echo "$files" | wc -w) files, every include runs down or within its layer, no circle; $(echo "$layout" | wc -l) folders in the Layout"
exit $fail
