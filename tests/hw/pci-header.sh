#!/usr/bin/env bash
# The real machine, read only: for every PCI function sysfs lists,
# examples/pci-header shows the vendor, device, command, class and header
# type that setpci reads, and a simulated PC made from this machine's
# lspci -xxx gives the same report; --pci=all heads each function with the
# IDs and names of lspci -nn, and offset 100h reads what setpci 100.l does
# where sysfs has extended space. PCI configuration space is only read,
# through sysfs, never through the ports; the one write goes to a sysfs of
# our own whose config file refuses every write.
#   pci-header.sh path/to/regmill      exit 77 when there is nothing to compare
set -u
bin=$(readlink -f "${1:?usage: pci-header.sh path/to/regmill}")
example=$(cd "$(dirname "$0")/../../examples" && pwd)/pci-header.cfg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
# REGMILL_PCI=ports would send CF8h/CFCh to the real ports: never here
clean=(env -u REGMILL_PCI -u REGMILL_SYSFS -u REGMILL_TRACE -u REGMILL_STATE -u CHIPSET -u NO_COLOR)
fail=0

# BASEADR of bus:device.function: 80000000h + bus<<16 + device<<11 + function<<8
baseadr() {
  local bus=${1%%:*} rest=${1#*:}
  printf '%08X' $((0x80000000 + (0x$bus << 16) + (0x${rest%.*} << 11) + (0x${rest#*.} << 8)))
}

# The value a report shows in the header of register $1 ("INDEX16=00h").
shown() { awk -v h="$1" '$1 == h { sub(/;.*/, "", $2); print $2; exit }' <<<"$2"; }

# What setpci reads: the registers given, upper case, joined.
read_pci() {
  local d=$1 r out=
  shift
  for r in "$@"; do out+=$(setpci -s "$d" "$r"); done
  tr a-f A-F <<<"$out"
}

run_real() { "${clean[@]}" -u REGMILL_MACHINE "$bin" PCIHDR </dev/null 2>&1; }
run_sim() { "${clean[@]}" REGMILL_MACHINE="$work/pc.toml" "$bin" PCIHDR </dev/null 2>&1; }

if ! command -v setpci >/dev/null || ! command -v lspci >/dev/null; then
  echo "skipped: setpci and lspci (pciutils) are not installed"
  exit 77
fi
functions=()
for f in /sys/bus/pci/devices/*; do
  [ -e "$f/config" ] || continue
  name=$(basename "$f")
  if [ "${name%%:*}" != 0000 ]; then echo "$name: not in domain 0, out of reach of CF8h/CFCh"; continue; fi
  functions+=("${name#0000:}")
done
if [ ${#functions[@]} = 0 ]; then
  echo "skipped: sysfs lists no PCI function here"
  exit 77
fi

printf '[[pci]]\naddress = "*"\nconfig = "pc.lspci"\n' > pc.toml
for d in "${functions[@]}"; do
  sed "s/^BASEADR .*/BASEADR $(baseadr "$d")/" "$example" > PCIHDR.CFG
  real=$(run_real)
  rc=$?
  if [ $rc != 0 ]; then echo "$d: exit code $rc on the real machine"; echo "$real"; fail=1; continue; fi
  ok=1
  for check in "INDEX16=00h 0.w" "INDEX16=02h 2.w" "INDEX16=04h 4.w" "INDEX=09h/0Ah/0Bh 0b.b 0a.b 09.b" "INDEX=0Eh 0e.b"; do
    set -- $check
    got=$(shown "$1" "$real")
    shift
    want=$(read_pci "$d" "$@")
    if [ "$got" != "$want" ]; then echo "$d: $check shows '$got', setpci reads '$want'"; ok=0; fi
  done
  # the same report from a dump; a live status bit may change between the two
  same=0
  for try in 1 2 3; do
    lspci -xxx > pc.lspci
    if [ "$(run_sim)" = "$real" ]; then same=1; break; fi
    real=$(run_real)
  done
  if [ $same = 0 ]; then
    echo "$d: the simulated PC from lspci -xxx reports otherwise:"
    diff <(echo "$real") <(run_sim)
    ok=0
  fi
  if [ $ok = 1 ]; then echo "$d: $(shown INDEX16=00h "$real"):$(shown INDEX16=02h "$real") as setpci reads it, same report from lspci -xxx"; else fail=1; fi
done

# --pci=all: one pass a function, headed by the IDs, class and names that
# lspci -nn gives; the registers as setpci reads them.
all=$("${clean[@]}" -u REGMILL_MACHINE -u REGMILL_PCI_IDS "$bin" "$example" --pci=all </dev/null 2>&1)
rc=$?
if [ $rc != 0 ]; then echo "--pci=all: exit code $rc"; echo "$all"; fail=1; fi
for d in "${functions[@]}"; do
  heading=$(grep "^$d \[" <<<"$all")
  # "00:01.0 Unassigned class [ffff]: Red Hat, ... [1af4:1045] (rev 01)"
  line=$(lspci -nn -s "$d")
  ids=$(grep -o '\[[0-9a-f]\{4\}:[0-9a-f]\{4\}\]' <<<"$line" | tail -1)
  # the names between the class and the IDs; lspci says "Device" for a device pci.ids lacks
  vendor_device=$(sed -e 's/^[^ ]* [^[]*\[[0-9a-f]\{4\}\]: //' -e 's/ \[[0-9a-f]\{4\}:[0-9a-f]\{4\}\].*//' \
    -e 's/ Device$//' <<<"$line")
  pass=$(awk -v h="$d" 'index($0, h " [") == 1 {on = 1; next} /^[0-9a-f][0-9a-f]:[0-9a-f][0-9a-f]\.[0-7] \[/ {on = 0} on' <<<"$all")
  got=$(shown INDEX16=04h "$pass")
  want=$(read_pci "$d" 4.w)
  if [ -z "$heading" ] || [[ "$heading" != "$d $ids "* ]] || [[ "$heading" != *"$vendor_device"* ]] || [ "$got" != "$want" ]; then
    echo "$d: --pci=all heading '$heading', command $got; lspci -nn: '$line', setpci 4.w: $want"
    fail=1
  else
    echo "$d: --pci=all heading $ids with '$vendor_device' as lspci -nn names it, command $got as setpci reads it"
  fi
done
# offset 100h: the first double word of extended space, where sysfs has it
for d in "${functions[@]}"; do
  [ "$(stat -c %s "/sys/bus/pci/devices/0000:$d/config")" -gt 256 ] || continue
  printf 'MODE INDEX32\nINDEXPORT CF8\nDATENPORT CFC\nBASEADR 80000000\nINDEX32 100 ; extended\n; end\n' > EXT.CFG
  got=$("${clean[@]}" -u REGMILL_MACHINE "$bin" EXT --pci="$d" </dev/null 2>&1 | awk '$1 == "INDEX32=0100h" {print $2}' | tr -d ';')
  want=$(setpci -s "$d" 100.l | tr a-f A-F)
  if [ "$got" != "$want" ]; then echo "$d: offset 100h shows '$got', setpci 100.l reads '$want'"; fail=1
  else echo "$d: offset 100h $got as setpci 100.l reads it"; fi
done

# CAPABILITY 11 finds MSI-X at the offset lspci -vvv names ("Capabilities: [98] MSI-X").
printf 'MODE INDEX32\nINDEXPORT CF8\nDATENPORT CFC\nBASEADR 80000000\nCAPABILITY 11\nINDEX16 02 ; MSI-X message control\n; end\n' > MSIX.CFG
for d in "${functions[@]}"; do
  at=$(lspci -vvv -s "$d" 2>/dev/null | sed -n 's/^[[:space:]]*Capabilities: \[\([0-9a-f]*\)\] MSI-X.*/\1/p' | head -1)
  [ -n "$at" ] || continue
  want=$(printf '%02X' $((0x$at + 2)))
  got=$("${clean[@]}" -u REGMILL_MACHINE "$bin" MSIX --pci="$d" </dev/null 2>&1 | awk '$1 ~ /^INDEX16=/ {print $1}')
  if [ "$got" != "INDEX16=${want}h" ]; then echo "$d: CAPABILITY 11 shows '$got', lspci names MSI-X at ${at}h"; fail=1
  else echo "$d: CAPABILITY 11 finds MSI-X at ${at}h as lspci -vvv names it ($got)"; fi
done

# A capture of --pci=all holds every byte of every function: it replays the
# run, its dumps are lspci -xxxx's bytes, and a second description file that
# reads other bytes gives the same report on it as on the real machine.
# (as root: a user gets 64 bytes a function and a warning that a replay has no cause for)
[ "$(id -u)" = 0 ] && "${clean[@]}" -u REGMILL_MACHINE "$bin" "$example" --pci=all --capture=cap.toml </dev/null > cap-real.txt 2>&1
[ -f cap.toml ] && for cfg in "$example" "$(dirname "$example")/pci-pm-msi.cfg"; do
  real=$("${clean[@]}" -u REGMILL_MACHINE "$bin" "$cfg" --pci=all </dev/null 2>&1)
  sim=$("${clean[@]}" REGMILL_MACHINE="$work/cap.toml" "$bin" "$cfg" --pci=all </dev/null 2>&1)
  if [ "$real" != "$sim" ]; then echo "capture: $(basename "$cfg") reports otherwise on it:"; diff <(echo "$real") <(echo "$sim"); fail=1
  else echo "capture of --pci=all: $(basename "$cfg") gives the real machine's report ($(wc -l <<<"$real") lines)"; fi
done
[ -f cap.toml ] && for d in "${functions[@]}"; do
  dump=cap.$(echo "$d" | tr a-f A-F | sed 's/:/-/; s/^\(..-..\)\.\(.\)$/\1.\2/').lspci
  if ! diff -q <(lspci -xxxx -s "$d" | tail -n +2 | grep -v '^$') <(tail -n +2 "$dump") >/dev/null; then
    echo "$d: the capture's bytes differ from lspci -xxxx"; fail=1
  else echo "$d: the capture holds its $(($(tail -n +2 "$dump" | wc -l) * 16)) bytes as lspci -xxxx reads them"; fi
done

# A write the kernel refuses: a config file of our own that is /dev/full.
mkdir -p sys/bus/pci/devices/0000:fe:1f.7
ln -s /dev/full sys/bus/pci/devices/0000:fe:1f.7/config
printf 'MODE INDEX32\nINDEXPORT CF8\nDATENPORT CFC\nBASEADR 80FEFF00\nINDEX 04 ; command\nBIT 7-0 ; low byte\n' > WRITE.CFG
out=$("${clean[@]}" -u REGMILL_MACHINE REGMILL_SYSFS="$work/sys" "$bin" WRITE 04=07 </dev/null 2>&1)
rc=$?
if [ $rc != 42 ] || ! grep -q "^PCI fe:1f.7 Offset 04h nicht geschrieben: " <<<"$out" || grep -q '^ok$' <<<"$out"; then
  echo "refused write: exit code $rc"; echo "$out"; fail=1
else
  echo "refused write: exit code 42, $(grep '^PCI fe' <<<"$out")"
fi
exit $fail
