#!/usr/bin/env bash
# docs/fleet.md's try-out ("## 4."), run as the document has it: its first
# indented block, line by line as a shell reads it, on a fresh copy of the
# tree with the built program at build/regmill; what it writes must be the
# section's second block.
#   tryout.sh REGMILL      (skipped, exit 77, without ansible-playbook or jq)
set -u
bin=$(readlink -f "${1:?usage: tryout.sh path/to/regmill}")
root=$(cd "$(dirname "$0")/../.." && pwd)
command -v ansible-playbook > /dev/null && command -v jq > /dev/null || { echo "no ansible-playbook or jq: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# the indented blocks of the section, each ended by a line "----"
blocks=$(awk '/^## /{on = ($0 ~ /^## 4\. /)} on && /^    /{print substr($0, 5); last = 1; next}
              on && last && /^$/ {print "----"; last = 0}' "$root/docs/fleet.md")
commands=$(awk '/^----$/{exit} {print}' <<< "$blocks")
expected=$(awk '/^----$/{n++; next} n == 1' <<< "$blocks")
[ -n "$commands" ] && [ -n "$expected" ] || { echo "docs/fleet.md: no try-out found in section 4"; exit 1; }
# a fresh copy: the files of the tree, as a clone has them
clone=$work/clone
mkdir -p "$clone/build"
if git -C "$root" rev-parse --git-dir > /dev/null 2>&1; then
  (cd "$root" && git ls-files -z | xargs -0 cp --parents -t "$clone")
else
  cp -r "$root/docs" "$root/examples" "$clone/"
fi
cp "$bin" "$clone/build/regmill"
printf '[defaults]\n' > "$work/ansible.cfg"
export ANSIBLE_CONFIG=$work/ansible.cfg ANSIBLE_HOME=$work/ansible ANSIBLE_LOCAL_TEMP=$work/ansible/tmp
export ANSIBLE_REMOTE_TEMP=$work/ansible/remote ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0
export ANSIBLE_PYTHON_INTERPRETER=auto_silent TMPDIR=$work
cd "$clone" || exit 2
out=$(env -u REGMILL_MACHINE bash -e -o pipefail <<< "$commands" 2> "$work/err")
rc=$?
# the playbook's own lines first, then what jq wrote
if [ $rc != 0 ] || [ "$(tail -n "$(wc -l <<< "$expected")" <<< "$out")" != "$expected" ]; then
  echo "docs/fleet.md's try-out: exit $rc; expected the last lines"; echo "$expected"; echo "--- got"; echo "$out"; cat "$work/err"
  exit 1
fi
grep -q 'changed=1 ' <<< "$out" || { echo "docs/fleet.md's try-out: the recap is not changed=1:"; echo "$out"; exit 1; }
echo "fleet try-out: docs/fleet.md's commands run as written, with the drift it shows"
