#!/usr/bin/env bash
# The man page renders without a warning, the README and the man page both
# list exactly the keys the prompt after each register accepts, and every
# example description file has an e2e case.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
fail=0
keys="\$ % & / ? B Enter Esc H I M O P Q R S X"

warnings=$(groff -ww -z -man "$root/regmill.1" 2>&1)
if [ -n "$warnings" ]; then echo "regmill.1: groff warnings:"; echo "$warnings"; fail=1; fi

# The tag line after each .TP of the KEYS section: ".BR %  \", \" &" -> % &
man_keys=$(awk '/^\.SH /{keys = ($2 == "KEYS")} keys && tag {print} {tag = keys && /^\.TP/}' "$root/regmill.1" |
  sed -e 's/^\.BR* //' -e 's/", "/ /g' -e 's/"//g' | tr ' ' '\n' | grep -v '^$' | sort | tr '\n' ' ')
# The first column of the table after "Keys at the prompt": "| `%`, `&`, `B` |" -> % & B
readme_keys=$(awk '/^Keys at the prompt/{on = 1; next} on && /^\| /{print} on && /^$/ && seen {exit} on && /^\|/{seen = 1}' "$root/README.md" |
  tail -n +2 | cut -d'|' -f2 | tr -d '`' | tr ',' '\n' | tr -d ' ' | grep -v '^$' | sort | tr '\n' ' ')
want=$(echo $keys | tr ' ' '\n' | sort | tr '\n' ' ')
[ "$man_keys" = "$want" ] || { echo "regmill.1 KEYS lists: $man_keys; the prompt takes: $want"; fail=1; }
[ "$readme_keys" = "$want" ] || { echo "README.md keys table lists: $readme_keys; the prompt takes: $want"; fail=1; }
# Every example description file runs in an e2e case (under its own name there).
for f in "$root"/examples/*.cfg "$root"/examples/*.CFG; do
  [ -e "$f" ] || continue
  name=$(basename "$f")
  found=$(find "$root/tests/e2e" -mindepth 2 -maxdepth 2 -iname "$name" | head -1)
  [ -n "$found" ] || { echo "examples/$name: no e2e case in tests/e2e runs it"; fail=1; }
done
# The README's tour from "On the real machine" on runs no file that writes
# ports on a real PC (the demo chipset, a Super I/O chip) without a
# simulated PC on the same line.
while IFS= read -r line; do
  echo "README.md runs a file for the simulated PC on the real machine: $line"; fail=1
done < <(awk '/^### 7\. /{on = 1} /^## Use/{on = 0} on && /^    / && /regmill / && !/REGMILL_MACHINE=/' "$root/README.md" |
  grep -iE 'examples/(BOARD|revisions|superio)')
[ $fail = 0 ] && echo "docs: man page clean, keys listed, every example in an e2e case, the tour's real machine only reads"
exit $fail
