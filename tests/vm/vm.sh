#!/usr/bin/env bash
# The real-machine backend end to end on an emulated PC: Debian's kernel on
# QEMU's q35 chipset with 4 CPUs, a PCI Express root port with an e1000e
# behind it, a PCI bridge with a virtio device behind it, serial console
# only and no network. The guest (tests/vm/guest.sh, its /init) runs every
# case against the kernel's own view and prints its table; the host then
# replays the guest's captures on the simulated PC and checks its --json
# documents. A guest that does not come up fails the test.
#   vm.sh REGMILL CACHE [VALIDATE]   CACHE keeps the kernel between runs;
#                                    VALIDATE is the --json schema validator
# REGMILL_VM_ACCEL=tcg forces software emulation (KVM is used where
# /dev/kvm works); REGMILL_VM_LOG=FILE keeps the guest's console,
# REGMILL_VM_KEEP=DIR the files it made (reports, captures, journals).
set -u
bin=$(readlink -f "${1:?usage: vm.sh REGMILL CACHE [VALIDATE]}")
cache=$(mkdir -p "${2:?usage: vm.sh REGMILL CACHE [VALIDATE]}" && readlink -f "$2")
validate=${3:+$(readlink -f "$3")}
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
start=$(date +%s)

kernel=$("$here/setup.sh" "$cache") || { echo "vm: the set-up failed"; exit 1; }

# ---- the initramfs -------------------------------------------------------------
root=$work/root
mkdir -p "$root"/{bin,dev,proc,sys,tmp,lib/modules,examples,vm,usr/bin,usr/share/misc}
cp /bin/busybox "$root/bin/"
for a in $("$root/bin/busybox" --list); do [ -e "$root/bin/$a" ] || ln -s busybox "$root/bin/$a"; done
cp "$bin" "$root/bin/regmill"
cp "$kernel"/lib/modules/* "$root/lib/modules/"
cp "$top"/examples/*.cfg "$root/examples/"
cp "$here"/cfg/*.cfg "$root/vm/"
cp "$here/guest.sh" "$root/init"
# lspci, setpci and strace with their libraries (regmill loads libpci for names)
# strace shows what a write asks of the kernel
for exe in /usr/bin/lspci /usr/bin/setpci /usr/bin/strace "$bin"; do
  [ "$exe" = "$bin" ] || cp "$exe" "$root/usr/bin/"
  # each at its name and where its link leads (the loader as libc names it)
  ldd "$exe" 2>/dev/null | grep -o '/[^ ]*' | while read -r lib; do
    for at in "$lib" "$(readlink -f "$lib")"; do
      mkdir -p "$root$(dirname "$at")"
      cp -L "$lib" "$root$at"
    done
  done
done
cp -L /usr/share/misc/pci.ids "$root/usr/share/misc/"
# the multiarch folders, for regmill's own loading of libpci
mkdir -p "$root/etc"
cp -rL /etc/ld.so.conf /etc/ld.so.conf.d "$root/etc/" 2>/dev/null
"$(command -v ldconfig || echo /sbin/ldconfig)" -r "$root"
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) > "$work/initrd.gz"

# ---- the boot ------------------------------------------------------------------
# Boots the guest with accelerator $1; with KVM, gives up when the guest has
# not started its cases within 20 s (a /dev/kvm that opens but does not run
# guests, as under some nested hypervisors).
boot() {
  : > "$work/console.log"
  : > "$work/data.b64"
  timeout 280 qemu-system-x86_64 -machine q35 -accel "$1" -cpu max -smp 4 -m 512 \
    -nodefaults -display none -monitor none -no-reboot -nic none \
    -serial "file:$work/console.log" -serial "file:$work/data.b64" \
    -device pcie-root-port,id=rp1,bus=pcie.0,chassis=1,slot=1 \
    -device e1000e,bus=rp1,romfile= \
    -device pci-bridge,id=br1,bus=pcie.0,chassis_nr=2,shpc=off \
    -device virtio-rng-pci,bus=br1,addr=1 \
    -kernel "$kernel"/boot/vmlinuz-* -initrd "$work/initrd.gz" \
    -append "console=ttyS0 panic=-1 quiet msr.allow_writes=on iomem=relaxed" 2> "$work/qemu.err" &
  local pid=$! waited=0
  if [ "$1" = kvm ]; then
    while ! grep -q VMSTART "$work/console.log" && kill -0 $pid 2>/dev/null; do
      sleep 1
      waited=$((waited + 1))
      if [ $waited = 20 ]; then kill $pid; wait $pid; return 1; fi
    done
  fi
  wait $pid
}
accel=${REGMILL_VM_ACCEL:-}
if [ -z "$accel" ] && [ -r /dev/kvm ] && [ -w /dev/kvm ]; then
  accel=kvm
  boot kvm || { echo "vm: KVM did not start the guest within 20 s; under TCG"; accel=tcg; }
fi
[ -z "$accel" ] && accel=tcg
[ "$accel" = tcg ] && boot tcg
qrc=$?
tr -d '\r' < "$work/console.log" > "$work/console.txt"
if ! grep -q '^VMEND ' "$work/console.txt"; then
  echo "vm: the guest did not finish its cases (qemu exit $qrc, accel $accel)"
  cat "$work/qemu.err"
  tail -40 "$work/console.txt"
  exit 1
fi
[ -n "${REGMILL_VM_LOG:-}" ] && cp "$work/console.txt" "$REGMILL_VM_LOG"
grep -q '^VMEND 0$' "$work/console.txt" || echo "VMROW|the guest's cases|shell exit 0|$(grep '^VMEND' "$work/console.txt")|FAIL" >> "$work/console.txt"
mkdir -p "$work/out"
tr -d '\r' < "$work/data.b64" | base64 -d | tar -x -C "$work/out" || echo "VMROW|files from the guest|a tar|unreadable|FAIL" >> "$work/console.txt"
[ -n "${REGMILL_VM_KEEP:-}" ] && mkdir -p "$REGMILL_VM_KEEP" && cp -r "$work"/out/. "$REGMILL_VM_KEEP/"

# ---- on the host: the guest's captures on the simulated PC ---------------------
rows=$work/host.rows
row() {
  local st=ok
  [ "$2" = "$3" ] || st=FAIL
  printf 'VMROW|%s|%s|%s|%s\n' "$1" "$2" "$3" "$st" >> "$rows"
}
summary() { echo "$(wc -l < "$1") lines, md5 $(md5sum < "$1" | cut -c1-8)"; }
mkdir -p "$work/replay/examples"
cp "$top"/examples/*.cfg "$work/replay/examples/"
for cap in "$work"/out/cap-*.toml; do
  name=$(basename "$cap" .toml)
  name=${name#cap-}
  args=()
  case $name in
    pci-header | pcie | pci-bridge) args=(--pci=all) ;;
    msr) args=(--cpu=all) ;;
    cmos-rtc) args=(--shared) ;;
  esac
  (cd "$work/replay" && env -u REGMILL_TRACE -u REGMILL_STATE -u REGMILL_CPU -u CHIPSET REGMILL_MACHINE="$cap" \
    "$bin" "examples/$name.cfg" "${args[@]}" </dev/null > "$work/replay/$name.txt" 2>&1)
  row "--capture of $name.cfg ${args[*]} replayed on the host" "$(summary "$work/out/cap-$name.txt")" "$(summary "$work/replay/$name.txt")"
  cmp -s "$work/out/cap-$name.txt" "$work/replay/$name.txt" || diff "$work/out/cap-$name.txt" "$work/replay/$name.txt" | head -20 | sed 's/^/VMLOG /' >> "$rows"
done
if [ -n "$validate" ]; then
  awk '/^## Schema/{on = 1} on && /^```json/{take = 1; next} take && /^```/{exit} take' "$top/docs/json.md" > "$work/schema.json"
  for doc in pci-header hpet msr; do
    "$validate" "$work/schema.json" "$work/out/$doc.json" > "$work/valid.txt" 2>&1
    row "--json of $doc.cfg: the schema of docs/json.md" "valid" "$([ $? = 0 ] && echo valid || head -1 "$work/valid.txt")"
  done
fi
row "--json of pci-header.cfg --pci=all: functions and vendor IDs (lspci -n)" \
  "$(awk '{print $1 "=" substr($3, 1, 4)}' "$work/out/lspci-n.txt" | tr a-f A-F | tr '\n' ' ')" \
  "$(jq -r '.commands[] | .pci + "=" + ([.registers[] | select(.index == ["00"]) | .hex][0])' "$work/out/pci-header.json" | tr a-f A-F | tr '\n' ' ')"
row "--json of hpet.cfg: exit code, machine" "0 hw" "$(jq -r '"\(.exit_code) \(.machine)"' "$work/out/hpet.json")"
# the groups of CPUs of 1Bh:1, one value a CPU as the guest's msr device gave them
row "--json of msr.cfg --cpu=all: APIC base 1Bh:1 per CPU" "$(cat "$work/out/apic-base.txt")" \
  "$(jq -r '.commands[0].registers[] | select(.index == ["1B:1"]) | .cpus[] | "\(.cpus) \(.hex)"' "$work/out/msr.json" |
    while read -r list hex; do
      for part in ${list//,/ }; do for ((c = ${part%-*}; c <= ${part#*-}; c++)); do echo "$c=$hex"; done; done
    done | sort -n | tr '\n' ' ')"

# ---- the table -----------------------------------------------------------------
cat "$rows" >> "$work/console.txt"
echo "regmill on QEMU q35 ($accel, 4 CPUs, $(basename "$kernel")): the kernel's value beside regmill's"
echo "(where the kernel has none, for an exit code or a message, what must come)"
grep -h '^VMROW|\|^VMLOG ' "$work/console.txt" | awk -F'|' '
  /^VMLOG / { print "    " substr($0, 7); next }
  { printf "%-4s %-60s kernel: %-24s regmill: %s\n", $5, $2, $3, $4 }'
fails=$(grep -c '^VMROW|.*|FAIL$' "$work/console.txt")
total=$(grep -c '^VMROW|' "$work/console.txt")
echo "vm: $((total - fails)) passed, $fails failed ($(($(date +%s) - start)) s)"
[ "$fails" = 0 ]
