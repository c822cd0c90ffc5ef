#!/usr/bin/env bash
# The fleet playbook of examples/fleet/ run as CI runs it: against
# localhost (-c local) on the simulated PC. A PC whose registers drifted
# from the golden capture is reported "changed", with its capture, report
# and drift document fetched, in check mode too; a PC where regmill fails,
# or that breaks a rule of -e expect=FILE, is "failed", the rules it breaks
# named; an installed regmill runs from a remote folder of its own.
#   fleet.sh REGMILL       (skipped, exit 77, without ansible-playbook)
set -u
bin=$(readlink -f "${1:?usage: fleet.sh path/to/regmill}")
root=$(cd "$(dirname "$0")/../.." && pwd)
command -v ansible-playbook > /dev/null || { echo "no ansible-playbook (Debian package ansible-core): skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
# Ansible's own files stay in here, its configuration is empty (none of
# the machine's); no colours, no retry files
printf '[defaults]\n' > ansible.cfg
export ANSIBLE_CONFIG=$work/ansible.cfg ANSIBLE_HOME=$work/ansible ANSIBLE_LOCAL_TEMP=$work/ansible/tmp
export ANSIBLE_REMOTE_TEMP=$work/ansible/remote ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0
export ANSIBLE_PYTHON_INTERPRETER=auto_silent
export TMPDIR=$work
fail=0

# the golden capture of the demo PC, and a PC that drifted by one bit of 50h
mkdir golden pc
REGMILL_MACHINE=$root/examples/board.toml "$bin" "$root/examples/BOARD" --capture=golden/board.toml > /dev/null ||
  { echo "the golden capture failed"; exit 1; }
cp golden/* pc/
sed -i 's/"50" = 0xAA/"50" = 0xAB/' pc/board.toml

play() {
  ansible-playbook -c local -i localhost, "$root/examples/fleet/fleet.yml" -e regmill="$bin" \
    -e description="$root/examples/BOARD.CFG" -e machine=pc/board.toml -e results="$work/results" "$@" > play.out 2>&1
}
recap() { grep -o "$1=[0-9]*" play.out | tail -1; }

play -e golden=golden/board.toml
rc=$?
got=results/localhost
if [ $rc != 0 ] || [ "$(recap changed)" != changed=1 ] || [ "$(recap failed)" != failed=0 ]; then
  echo "drift: ansible-playbook exit $rc, $(recap changed) $(recap failed), expected changed=1 failed=0"; cat play.out; fail=1
fi
for f in capture.toml capture.00-00.0.lspci report.json diff.json; do
  [ -s "$got/$f" ] || { echo "drift: $f not fetched"; fail=1; }
done
if [ $fail = 0 ]; then
  [ "$(jq -c '[.exit_code, [.differences[].index]]' "$got/diff.json")" = '[48,[["50"],["50","51"]]]' ] ||
    { echo "drift: diff.json: $(cat "$got/diff.json")"; fail=1; }
  [ "$(jq -r '.commands[0].registers[0].hex' "$got/report.json")" = AB ] || { echo "drift: report.json lacks 50h = AB"; fail=1; }
  # the capture fetched is this PC's: run on it, it shows the drifted value
  REGMILL_MACHINE=$got/capture.toml "$bin" "$root/examples/BOARD" 50 | grep -q "^INDEX=50h      AB" ||
    { echo "drift: the fetched capture does not hold 50h = AB"; fail=1; }
fi
# no folder of the run is left behind on the PC
ls -d "$work"/regmill-fleet.* 2> /dev/null && { echo "a work folder was left on the PC"; fail=1; }

# a golden file that is no machine file: regmill ends with 41, the PC is failed
echo "nonsense = [" > broken.toml
rm -rf results
play -e golden=broken.toml
rc=$?
if [ $rc = 0 ] || [ "$(recap failed)" != failed=1 ]; then
  echo "failure: ansible-playbook exit $rc, $(recap failed), expected failed=1"; cat play.out; fail=1
fi
grep -q "regmill ended with exit 0 (capture), 41 (diff)" play.out || { echo "failure: the exit codes are not named"; fail=1; }

# check mode: the same report, the same files (regmill only reads)
rm -rf results
play --check -e golden=golden/board.toml
rc=$?
if [ $rc != 0 ] || [ "$(recap changed)" != changed=1 ] || [ "$(recap failed)" != failed=0 ]; then
  echo "check mode: ansible-playbook exit $rc, $(recap changed) $(recap failed), expected changed=1 failed=0"; cat play.out; fail=1
fi
[ "$(jq -r .exit_code results/localhost/diff.json 2> /dev/null)" = 48 ] || { echo "check mode: diff.json not fetched"; fail=1; }

# an installed regmill (nothing copied) and a folder of the PC's own choosing
mkdir remote
rm -rf results
play -e golden=golden/board.toml -e installed="$bin" -e regmill= -e remote_dir="$work/remote"
rc=$?
if [ $rc != 0 ] || [ "$(recap changed)" != changed=1 ]; then
  echo "installed: ansible-playbook exit $rc, $(recap changed), expected changed=1"; cat play.out; fail=1
fi
[ -z "$(ls -A remote)" ] || { echo "installed: the remote folder keeps $(ls remote)"; fail=1; }
grep -qF "(item=regmill)" play.out && { echo "installed: regmill was copied"; fail=1; }

# rules: the open PC breaks them and is failed with each named; the locked one passes
ex=$root/examples
for pc in open locked; do
  rm -rf results
  play --check -e description="$ex/pci-header.cfg" -e expect="$ex/fw-6series.cfg" -e machine="$ex/fw-6series-$pc.toml" -e options=--cpu=all
  rc=$?
  want=$([ $pc = open ] && echo failed=1 || echo failed=0)
  if [ "$(recap failed)" != "$want" ] || { [ $pc = locked ] && [ $rc != 0 ]; }; then
    echo "rules on the $pc PC: ansible-playbook exit $rc, $(recap failed), expected $want"; cat play.out; fail=1
  fi
  [ "$(jq -r .exit_code results/localhost/rules.json 2> /dev/null)" = "$([ $pc = open ] && echo 60 || echo 0)" ] ||
    { echo "rules on the $pc PC: rules.json not fetched or wrong"; fail=1; }
done
# the failed task names each broken rule by file, line, register and field
rm -rf results
play -e description="$ex/pci-header.cfg" -e expect="$ex/fw-6series.cfg" -e machine="$ex/fw-6series-open.toml" -e options=--cpu=all
for lock in 'rules not met: rules/fw-6series.cfg:33: Register 88h (PCI 00:00.0), Feld \"D_LCK, SMRAM lock\": Wert 0, erwartet 1' \
            'rules/fw-6series.cfg:91: Register 3Ah:0 auf CPU 2, Feld \"lock\": Wert 0, erwartet 1'; do
  grep -qF "$lock" play.out || { echo "rules: the message does not name $lock"; cat play.out; fail=1; }
done

[ $fail = 0 ] && echo "fleet: drift reported changed with its files fetched (in check mode too), a failing run and a broken rule failed"
exit $fail
