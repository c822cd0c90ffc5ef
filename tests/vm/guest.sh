#!/bin/sh
# The guest's /init: mounts what the cases read, loads the msr module, runs
# every case against the kernel's own view (/dev/port, /dev/cpu/N/msr,
# /dev/mem through devmem, the RTC's sysfs and nvmem files, lspci and
# setpci, /proc/iomem, dmesg) and prints one line a case:
#   VMROW|case|the kernel's value|regmill's value|ok or FAIL
# Files the host replays (captures, reports, --json) go out on the second
# serial port as a base64 tar. The last line is VMEND and the exit code of
# the cases' shell; then the guest powers off.
export PATH=/bin:/usr/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mount -t securityfs security /sys/kernel/security 2>/dev/null
mkdir -p /tmp /out
while read -r m; do insmod "/lib/modules/$m.ko"; done < /lib/modules/load
cd /out || exit 1
exec 2>&1
echo VMSTART

row() {
  if [ "$2" = "$3" ]; then st=ok; else st=FAIL; fi
  printf 'VMROW|%s|%s|%s|%s\n' "$1" "$2" "$3" "$st"
}
# Shows what regmill printed when a case failed.
log() { printf '%s\n' "$1" | sed 's/^/VMLOG /'; }
rg() { regmill "$@" </dev/null 2>&1; }
# The value in the header of register $1 ("INDEX=0Ah      26;").
shown() { printf '%s\n' "$2" | awk -v h="$1" '$1 == h { sub(/;.*/, "", $2); print $2; exit }'; }
# The same after a set command: the register shown again after the write.
again() { printf '%s\n' "$2" | awk -v h="$1" '$1 == h { v = $2; sub(/;.*/, "", v) } END { print v }'; }
# The bit digits of field $2 of register $1 ("07h  7-0  $31;"), without '$'.
field() { printf '%s\n' "$3" | awk -v r="$1" -v b="$2" '$1 == r && $2 == b { sub(/;.*/, "", $3); sub(/^\$/, "", $3); print $3; exit }'; }
hex2() { printf '%02X' "0x$1"; }
# A hex number in decimal, "?" for anything else.
dec() { case $1 in '' | *[!0-9A-Fa-f]*) echo "?" ;; *) echo $((0x$1)) ;; esac; }
# One byte of a file, in hex.
byte_at() { dd if="$1" bs=1 skip="$2" count=1 2>/dev/null | hexdump -v -e '1/1 "%02X"'; }
# An MSR of one CPU as /dev/cpu/N/msr gives it: 16 hex digits.
msr() {
  dd if="/dev/cpu/$1/msr" bs=8 count=1 skip="$2" iflag=skip_bytes 2>/dev/null |
    hexdump -v -e '1/1 "%02X "' | awk '{for (i = NF; i > 0; i--) printf "%s", $i; print ""}'
}
# CPU groups of a --cpu=all report for register $1 ("CPU 0:  09", "CPU 1-3: 08")
# as one value a CPU, "0=09 1=08 ..."; a register all CPUs agree on has no groups.
groups() {
  printf '%s\n' "$2" | awk -v h="$1" -v n="$3" '
    $1 == h { on = 1; v = $2; sub(/;.*/, "", v); next }
    on && $1 == "CPU" && $2 ~ /:$/ && NF == 3 {
      list = $2; sub(/:$/, "", list); k = split(list, parts, ",")
      for (i = 1; i <= k; i++) {
        if (split(parts[i], ab, "-") == 1) ab[2] = ab[1]
        for (c = ab[1]; c <= ab[2]; c++) val[c] = $3
      }
      grouped = 1; next
    }
    on { for (c = 0; c < n; c++) printf "%d=%s ", c, (grouped ? val[c] : v); print ""; exit }'
}
cpus=$(ls /dev/cpu | grep -c '^[0-9]')

# In a shell of their own, so that a case the shell cannot evaluate ends
# the cases, not the guest.
(

# ---- I/O ports -------------------------------------------------------------
# Files marked SHARED write an index register the kernel uses too (70h, the
# I/O APIC's select): without --shared they end before any port is asked for.
for f in /examples/cmos-rtc.cfg /examples/ioapic.cfg; do
  strace -f -e trace=ioperm,iopl,openat -o shared.strace regmill "$f" </dev/null >/dev/null 2>&1
  rc=$?
  row "$(basename "$f") without --shared: exit 57, nothing reached" "exit 57, 0 ioperm/iopl/mem" \
    "exit $rc, $(grep -c 'ioperm(\|iopl(\|/dev/mem' shared.strace) ioperm/iopl/mem"
done
rtc=$(rg /examples/cmos-rtc.cfg --shared)
kdate=$(cat /sys/class/rtc/rtc0/date)
rdate="20$(hex2 "$(field 09h 7-0 "$rtc")")-$(hex2 "$(field 08h 7-0 "$rtc")")-$(hex2 "$(field 07h 7-0 "$rtc")")"
row "cmos-rtc.cfg: date (RTC sysfs)" "$kdate" "$rdate"
for try in 1 2 3; do
  ktime=$(cut -c1-5 /sys/class/rtc/rtc0/time)
  rtc=$(rg /examples/cmos-rtc.cfg --shared)
  rtime="$(hex2 "$(field 04h 6-0 "$rtc")"):$(hex2 "$(field 02h 7-0 "$rtc")")"
  [ "$ktime" = "$rtime" ] && break
done
row "cmos-rtc.cfg: hours:minutes (RTC sysfs)" "$ktime" "$rtime"
# status B as the RTC driver reports its bits
drv() { [ "$(awk -F': ' -v k="$1" '$1 ~ "^" k "[ \t]*$" {print $2}' /proc/driver/rtc)" = yes ] && echo 1 || echo 0; }
kb=$(( $(drv periodic_IRQ) << 6 | $(drv alarm_IRQ) << 5 | $(drv update_IRQ) << 4 | (1 - $(drv BCD)) << 2 | $(drv 24hr) << 1 | $(drv DST_enable) ))
row "cmos-rtc.cfg: status B (/proc/driver/rtc)" "$(printf %02X $kb)" "$(shown INDEX=0Bh "$rtc")"

# A CMOS RAM byte the firmware leaves alone: written with the journal, then
# restored from the undo file; the kernel's nvmem file shows both.
nv=/sys/bus/nvmem/devices/cmos_nvram0/nvmem
before=$(byte_at $nv $((0x40 - 0x0E)))
new=$(printf '%02X' $((0x$before ^ 0xA5)))
out=$(rg /vm/cmos-ram.cfg 40=$new --journal=cmos.jnl --shared); rc=$?
row "CMOS 40h=$new --journal: shown again" "$new exit 0" "$(again INDEX=40h "$out") exit $rc"
row "CMOS 40h: kernel's byte after the write" "$new" "$(byte_at $nv $((0x40 - 0x0E)))"
row "CMOS 40h: journal line" "state=done" "$(grep -o 'state=done' cmos.jnl | head -1)"
out=$(rg /vm/cmos-ram.cfg DAT=cmos.jnl.undo.dat --shared); rc=$?
row "CMOS 40h: undo file restores" "$before exit 0" "$(byte_at $nv $((0x40 - 0x0E))) exit $rc"

out=$(rg /vm/kbc.cfg)
row "keyboard controller status 64h (/dev/port)" "$(byte_at /dev/port $((0x64)))" "$(shown INDEX=64h "$out")"

# Cache flushes: a FLUSH before a write and WBINVD read memory instead.
before=$(byte_at $nv $((0x41 - 0x0E)))
out=$(rg /vm/flush.cfg TOUCH --journal=flush.jnl --shared); rc=$?
row "FLUSH,41:0101XXXX (nvmem high nibble)" "5 exit 0" "$(byte_at $nv $((0x41 - 0x0E)) | cut -c1) exit $rc"
row "FLUSH: flush block reported" "Flush mit Blockgröße:1024 KByte" "$(printf '%s\n' "$out" | grep -o 'Flush mit Blockgröße:[0-9]* KByte')"
out=$(rg /vm/flush.cfg WB --shared); rc=$?
row "WBINVD in a macro" "WBINVD durch bigload ersetzt exit 0" "$(printf '%s\n' "$out" | grep -o 'WBINVD durch bigload ersetzt' | head -1) exit $rc"
rg /vm/flush.cfg DAT=flush.jnl.undo.dat --shared >/dev/null
row "FLUSH: undo restores 41h" "$before" "$(byte_at $nv $((0x41 - 0x0E)))"

# ---- MSRs --------------------------------------------------------------------
k=
for c in $(seq 0 $((cpus - 1))); do k="$k$c=$(msr "$c" $((0x1B)) | cut -c13-14) "; done
out=$(rg /examples/msr.cfg --cpu=all)
row "msr.cfg --cpu=all: APIC base 1Bh:1 per CPU" "$k" "$(groups INDEX=1Bh "$out" "$cpus")"
echo "$k" > apic-base.txt
rg /examples/msr.cfg --cpu=all --json > msr.json
k=
for c in $(seq 0 $((cpus - 1))); do k="$k$c=$(msr "$c" $((0xC0000080)) | cut -c15-16) "; done
row "msr.cfg --cpu=all: EFER C0000080h:0 per CPU" "$k" "$(groups INDEX=C0000080h "$out" "$cpus")"

# TSC_AUX holds each CPU's own number: one write to all, and the undo
# gives each CPU its own value back.
k= before=
for c in $(seq 0 $((cpus - 1))); do before="$before$c=$(msr "$c" $((0xC0000103))) "; k="$k$c=000000000000005A "; done
out=$(rg /vm/tsc-aux.cfg 0C0000103:0=5A --cpu=all --verify --journal=msr.jnl); rc=$?
r=
for c in $(seq 0 $((cpus - 1))); do r="$r$c=$(msr "$c" $((0xC0000103))) "; done
row "TSC_AUX C0000103h:0=5A --cpu=all --verify (exit)" "0" "$rc"
row "TSC_AUX after the write, per CPU" "$k" "$r"
row "TSC_AUX journal lines (one a CPU)" "$cpus" "$(grep -c 'cpu=[0-9]* .*state=done' msr.jnl)"
rg /vm/tsc-aux.cfg DAT=msr.jnl.undo.dat >/dev/null
r=
for c in $(seq 0 $((cpus - 1))); do r="$r$c=$(msr "$c" $((0xC0000103))) "; done
row "TSC_AUX undo: each CPU's own value" "$before" "$r"
# a write the kernel refuses: msr.allow_writes=off
echo off > /sys/module/msr/parameters/allow_writes
out=$(rg /vm/tsc-aux.cfg 0C0000103:0=5A); rc=$?
echo on > /sys/module/msr/parameters/allow_writes
row "MSR write with msr.allow_writes=off" "exit 42, $(msr 0 $((0xC0000103)))" "exit $rc, $(msr 0 $((0xC0000103)))"
[ $rc = 42 ] || log "$out"

# ---- memory-mapped -------------------------------------------------------------
out=$(rg /examples/hpet.cfg)
row "hpet.cfg: capabilities (devmem FED00000h)" "$(devmem 0xFED00000 32 | cut -c3- | tr a-f A-F)" "$(shown INDEX32=00h "$out")"
row "hpet.cfg: tick period (devmem FED00004h)" "$(devmem 0xFED00004 32 | cut -c3- | tr a-f A-F)" "$(shown INDEX32=04h "$out")"
khz=$(dmesg | sed -n 's/.*hpet0: .* \([0-9]*\)\.\([0-9][0-9][0-9]\)[0-9]* MHz counter.*/\1\2/p' | head -1)
row "hpet.cfg: counter frequency (dmesg)" "$khz kHz" "$(printf '%s\n' "$out" | sed -n 's/.*the counter runs at \([0-9]*\) kHz.*/\1 kHz/p')"
row "hpet.cfg: timers (dmesg comparators)" "$(dmesg | sed -n 's/.*hpet0: \([0-9]*\) comparators.*/\1/p' | head -1)" \
  "$(printf '%s\n' "$out" | awk '$1 == "00h" && $2 == "12-08" {sub(/.*: /, ""); print; exit}')"
out=$(rg /examples/ioapic.cfg --shared)
kver=$(dmesg | sed -n 's/.*IOAPIC\[0\]: apic_id \([0-9]*\), version \([0-9]*\), address 0xfec00000, GSI \([0-9]*\)-\([0-9]*\).*/\1 \2 \4/p' | head -1)
set -- $kver
rver=$(printf '%s\n' "$out" | awk '$1 == "INDEX32=10h" && /; version$/ {sub(/;.*/, "", $2); print $2; exit}')
row "ioapic.cfg: version register (dmesg IOAPIC[0])" "version $2, GSI 0-$3" \
  "version $(dec "$(printf %s "$rver" | cut -c7-8)"), GSI 0-$(dec "$(printf %s "$rver" | cut -c3-4)")"
[ -n "$rver" ] || log "$out"
row "ioapic.cfg: APIC ID (dmesg)" "$1" "$(printf '%s\n' "$out" | awk '$2 == "27-24" && /APIC ID/ {sub(/.*: /, ""); print; exit}')"
# the System RAM above the first megabyte (below it the kernel would show
# RAM as zeros rather than refuse it)
ram=$(awk -F' : ' '$2 == "System RAM" {split($1, a, "-"); if (length(a[1]) > 8 || a[1] >= "00100000") {print toupper(a[1]); exit}}' /proc/iomem)
printf 'MODE MEM\nBASEADR %s\nINDEX32 00 ; RAM\n; end\n' "$ram" > /tmp/RAM.CFG
out=$(rg /tmp/RAM.CFG); rc=$?
row "System RAM at ${ram}h (/proc/iomem) refused" "exit 40: System RAM laut /proc/iomem" \
  "exit $rc: $(printf '%s\n' "$out" | grep -o 'System RAM laut /proc/iomem' | head -1)"
out=$(rg /vm/unaligned.cfg); rc=$?
row "INDEX32 02 (unaligned) refused" "exit 51" "exit $rc"

e1000e=$(lspci -n -d 8086:10d3 | awk '{print $1; exit}')
bar0=$(awk '{print $1; exit}' "/sys/bus/pci/devices/0000:$e1000e/resource")
out=$(rg /vm/e1000e-bar.cfg --pci="$e1000e")
row "e1000e $e1000e BAR0 STATUS (devmem $bar0+8)" "$(devmem $((bar0 + 8)) 32 | cut -c3- | tr a-f A-F)" "$(shown INDEX32=08h "$out")"

# ---- PCI -------------------------------------------------------------------
# Every register each PCI example shows, for every function, against setpci.
# (those reaching PCI configuration space alone: the firmware files of
# particular chipsets read memory and MSRs a q35 does not have)
pci_examples=$(cd /examples && grep -l '^INDEXPORT CF8' *.cfg | while read -r f; do
  grep -q '^MODE \(MEM\|RDMSR\)' "$f" || echo "${f%.cfg}"; done)
for cfg in $pci_examples; do
  out=$(rg /examples/$cfg.cfg --pci=all); rc=$?
  printf '%s\n' "$out" > $cfg.txt
  printf '%s\n' "$out" | awk '
    /^[0-9a-f][0-9a-f]:[0-9a-f][0-9a-f]\.[0-7] \[/ { fn = $1; next }
    $1 ~ /^INDEX(16|32)?=[0-9A-F]+h$/ {
      w = $1 ~ /^INDEX16/ ? "w" : $1 ~ /^INDEX32/ ? "l" : "b"
      off = $1; sub(/^[^=]*=/, "", off); sub(/h$/, "", off); v = $2; sub(/;.*/, "", v)
      print fn, off "." w, v
    }' > $cfg.regs
  n=0 bad=0
  while read -r fn reg val; do
    n=$((n + 1))
    k=$(setpci -s "$fn" "$reg" | tr a-f A-F)
    if [ "$k" != "$val" ]; then bad=$((bad + 1)); row "$cfg.cfg $fn $reg (setpci)" "$k" "$val"; fi
  done < $cfg.regs
  row "$cfg.cfg --pci=all: registers as setpci reads them" "$(wc -l < $cfg.regs) exit 0" "$((n - bad)) exit $rc"
done
# the capabilities found where lspci -vvv names them, by the comment of
# their first register
for cap in "pcie|Express|PCI Express capabilities register" "pci-pm-msi|Power Management|power management capabilities (PMC)" \
  "pci-pm-msi|MSI:|MSI message control" "pci-pm-msi|MSI-X|MSI-X message control"; do
  file=${cap%%|*} rest=${cap#*|}
  name=${rest%%|*} comment=${rest#*|}
  k=
  for d in $(lspci -n | awk '{print $1}'); do
    at=$(lspci -vvv -s "$d" | sed -n "s/^[[:space:]]*Capabilities: \[\([0-9a-f]*\)\] $name.*/\1/p" | head -1)
    [ -n "$at" ] && k="$k$d@$(printf '%02X' $((0x$at + 2))) "
  done
  r=$(awk -v c="; $comment" '
    /^[0-9a-f][0-9a-f]:[0-9a-f][0-9a-f]\.[0-7] \[/ { fn = $1; next }
    index($0, c) && $1 ~ /^INDEX/ { off = $1; sub(/^[^=]*=/, "", off); sub(/h$/, "", off); printf "%s@%s ", fn, off }' "$file.txt")
  row "$file.cfg: capability at lspci -vvv's [$name] + 2" "$k" "$r"
done
k= r=
for d in $(lspci -n | awk '{print $1}'); do
  lspci -vvv -s "$d" | grep -q 'Capabilities: \[100 v[0-9]*\] Advanced Error Reporting' && k="$k$d "
  grep -q "^$d 0100.l [0-9A-F]*0001$" pcie-aer.regs && r="$r$d "
done
row "EXTCAPABILITY 0001 at 100h, as lspci -vvv" "$k" "$r"

# Decoded as lspci -vvv decodes it, per function: the link's speed and
# width (lspci writes 16GT/s for 16.0 GT/s), the power state, MSI and
# MSI-X enabled (+) or not (-).
# regmill's meanings of fields "$2" (and "$3"), per function of report $1;
# a name starts with the ";" of its line ("; power state", ";0/1 MSI").
meaning() {
  awk -v f="$2: " -v g="${3:-none}: " '
    /^[0-9a-f][0-9a-f]:[0-9a-f][0-9a-f]\.[0-7] \[/ { fn = $1; next }
    index($0, f) { a[fn] = substr($0, index($0, f) + length(f)); if (!(fn in seen)) { seen[fn] = 1; order[++n] = fn } }
    index($0, g) { b[fn] = " " substr($0, index($0, g) + length(g)) }
    END { for (i = 1; i <= n; i++) printf "%s=%s%s ", order[i], a[order[i]], b[order[i]] }' "$1"
}
# What lspci -vvv says, by a sed script, per function.
lspci_vvv() {
  for d in $(lspci -n | awk '{print $1}'); do
    v=$(lspci -vvv -s "$d" | sed -n "$1" | head -1)
    [ -n "$v" ] && printf '%s=%s ' "$d" "$v"
  done
}
row "pcie.cfg: link speed and width (lspci LnkSta)" \
  "$(lspci_vvv 's/^[[:space:]]*LnkSta:[[:space:]]*Speed \([0-9.]*\)GT\/s.*Width \(x[0-9]*\).*/\1 GT\/s \2/p')" \
  "$(meaning pcie.txt '; current link speed' '; negotiated link width' | sed 's/\.0 GT/ GT/g')"
row "pcie.cfg: maximum link speed and width (lspci LnkCap)" \
  "$(lspci_vvv 's/^[[:space:]]*LnkCap:.*Speed \([0-9.]*\)GT\/s.*Width \(x[0-9]*\).*/\1 GT\/s \2/p')" \
  "$(meaning pcie.txt '; maximum link speed' '; maximum link width' | sed 's/\.0 GT/ GT/g')"
# each bridge's memory window as the kernel lists it in /proc/iomem
row "pci-bridge.cfg: memory windows (/proc/iomem PCI Bus)" \
  "$(for d in $(lspci -n | awk '$2 == "0604:" {print $1}'); do
       bus=$(cat "/sys/bus/pci/devices/0000:$d/secondary_bus_number" 2>/dev/null)
       w=$(awk -v b="$(printf 'PCI Bus 0000:%02x' "$bus")" '$0 ~ b "$" && !/pref/ {print $1; exit}' /proc/iomem)
       printf '%s=%s ' "$d" "$(echo "$w" | tr a-f A-F | sed 's/^ *//')"
     done)" \
  "$(awk '
       /^[0-9a-f][0-9a-f]:[0-9a-f][0-9a-f]\.[0-7] \[/ { fn = $1; next }
       /; start, address bits 31-20: / && !b[fn] { b[fn] = substr($NF, 2) }
       /; end, address bits 31-20: / && !e[fn] { e[fn] = substr($NF, 2); printf "%s=%s-%s ", fn, b[fn], e[fn] }' pci-bridge.txt)"
row "pci-pm-msi.cfg: power state (lspci PM Status)" \
  "$(lspci_vvv '/Power Management/,/Status:/s/^[[:space:]]*Status: \(D[0-3]\).*/\1/p')" \
  "$(meaning pci-pm-msi.txt '; power state')"
row "pci-pm-msi.cfg: MSI enable (lspci MSI: Enable)" \
  "$(lspci_vvv 's/.*\] MSI: Enable\([+-]\).*/\1/p')" \
  "$(meaning pci-pm-msi.txt ';0/1 MSI' | sed 's/=enabled/=+/g; s/=disabled/=-/g')"
row "pci-pm-msi.cfg: MSI-X enable (lspci MSI-X: Enable)" \
  "$(lspci_vvv 's/.*\] MSI-X: Enable\([+-]\).*/\1/p')" \
  "$(meaning pci-pm-msi.txt ';0/1 MSI-X' | sed 's/=enabled/=+/g; s/=disabled/=-/g')"

# Extended space: offsets 100h and FFCh of every function of 4096 bytes.
printf 'MODE INDEX32\nINDEXPORT CF8\nDATENPORT CFC\nBASEADR 80000000\nINDEX32 100 ; extended\nINDEX32 FFC ; last\n; end\n' > /tmp/EXT.CFG
for d in $(lspci -n | awk '{print $1}'); do
  [ "$(stat -c %s "/sys/bus/pci/devices/0000:$d/config")" -gt 256 ] || continue
  out=$(rg /tmp/EXT.CFG --pci="$d")
  row "$d offsets 100h, FFCh (setpci)" "$(setpci -s "$d" 100.l | tr a-f A-F) $(setpci -s "$d" ffc.l | tr a-f A-F)" \
    "$(shown INDEX32=0100h "$out") $(shown INDEX32=0FFCh "$out")"
  [ -n "$(shown INDEX32=0FFCh "$out")" ] || log "$out"
done

# A byte write to the e1000e's command register: the status register
# beside it in the same double word stays as it was.
cmd=$(setpci -s "$e1000e" 4.b | tr a-f A-F)
status=$(setpci -s "$e1000e" 6.w | tr a-f A-F)
new=$(printf '%02X' $((0x$cmd | 4)))
out=$(rg /vm/pci-command.cfg 04=$new --pci="$e1000e" --journal=pci.jnl); rc=$?
row "e1000e 04h=$new byte write: command (setpci 4.b)" "$new exit 0" "$(setpci -s "$e1000e" 4.b | tr a-f A-F) exit $rc"
row "e1000e 04h byte write: status 06h unchanged" "$status" "$(setpci -s "$e1000e" 6.w | tr a-f A-F)"
# what the kernel is asked for: one byte at offset 4 of the function's config file
strace -e trace=pwrite64 -o pci.strace regmill /vm/pci-command.cfg 04=$new --pci="$e1000e" </dev/null >/dev/null 2>&1
row "e1000e 04h=$new: the write sysfs gets (strace)" "pwrite64 of 1 byte at 4" \
  "$(sed -n 's/^pwrite64([0-9]*, "[^"]*", \([0-9]*\), \([0-9]*\)).*/pwrite64 of \1 byte at \2/p' pci.strace | tr '\n' ' ' | sed 's/ $//')"
rg /vm/pci-command.cfg DAT=pci.jnl.undo.dat --pci="$e1000e" >/dev/null
row "e1000e 04h: undo (setpci 4.b)" "$cmd" "$(setpci -s "$e1000e" 4.b | tr a-f A-F)"
# --verify: the vendor ID is read-only
out=$(rg /vm/pci-command.cfg 00=00 --pci="$e1000e" --verify); rc=$?
row "e1000e 00h=00 --verify (read-only vendor ID)" "exit 47, $(setpci -s "$e1000e" 0.b | tr a-f A-F)" "exit $rc, $(setpci -s "$e1000e" 0.b | tr a-f A-F)"

# A write sysfs refuses: offset 100h of a conventional PCI function, whose
# configuration space ends at FFh.
virtio=$(lspci -n -d 1af4: | awk '{print $1; exit}')
printf 'MODE INDEX32\nINDEXPORT CF8\nDATENPORT CFC\nBASEADR 80000000\nINDEX 100 ; past the end\n; end\n' > /tmp/PAST.CFG
out=$(rg /tmp/PAST.CFG 100=00 --pci="$virtio"); rc=$?
row "$virtio ($(stat -c %s "/sys/bus/pci/devices/0000:$virtio/config") bytes) 100h=00: refused" "exit 42" "exit $rc"
[ $rc = 42 ] || log "$out"
# SMRAM's D_LCK on q35's MCH (00:00.0 9Dh): the EXPECT verdict against the
# kernel's byte (exit 60 where the firmware left it open), and its mark
smram=$(setpci -s 00:00.0 9d.b | tr a-f A-F)
lck=$(( (0x$smram >> 4) & 1 ))
out=$(rg /vm/q35-smram.cfg); rc=$?
row "q35 SMRAM 9Dh=$smram: D_LCK EXPECT 1 (setpci 9d.b)" "exit $([ $lck = 1 ] && echo 0 || echo 60)" "exit $rc"
row "q35 SMRAM 9Dh: D_LCK's value and mark" "$lck $([ $lck = 1 ] && echo '[erwartet 1: erfüllt]' || echo '[erwartet 1: NICHT erfüllt]')" \
  "$(printf '%s\n' "$out" | awk '$1 == "9Dh" && $2 == "4" { v = $3; sub(/;.*/, "", v); m = $0; sub(/.*  \[/, "[", m); print v, m }')"

# --pci=all headings as lspci -nn names each function
k=$(lspci -n | awk '{print $1 " [" $3 "]"}' | tr '\n' ' ')
r=$(grep '^[0-9a-f][0-9a-f]:[0-9a-f][0-9a-f]\.[0-7] \[' pci-header.txt | awk '{print $1, $2}' | tr '\n' ' ')
row "--pci=all headings (lspci -n)" "$k" "$r"
n=0
for d in $(lspci -n | awk '{print $1}'); do
  k=$(lspci -s "$d" | sed -e "s/^$d //" -e 's/ (rev [0-9a-f]*)$//')
  r=$(grep "^$d \[" pci-header.txt | sed -e 's/^[^ ]* \[[^]]*\] \[[^]]*\] //' -e 's/ (rev [0-9a-f]*)$//')
  if [ "$k" = "$r" ]; then n=$((n + 1)); else row "$d heading's names (lspci)" "$k" "$r"; fi
done
row "--pci=all headings: names as lspci gives them" "$(lspci -n | wc -l) functions" "$n functions"

# ---- --access, --json, --capture, --diff ------------------------------------------
out=$(rg --access); rc=$?
printf '%s\n' "$out" > access.txt
# every right below the user's line, PCI to MSR writes, is ok for root here
notok=$(printf '%s\n' "$out" | sed '1,2d' | grep -v ':  *ok\( \|$\)' | sed 's/:  */: /' | tr '\n' ';')
row "--access as root: every right ok" "$(printf '%s\n' "$out" | sed '1,2d' | wc -l) lines ok, exit 0" \
  "$(printf '%s\n' "$out" | sed '1,2d' | grep -c ':  *ok\( \|$\)') lines ok${notok:+ (not: $notok)}, exit $rc"
row "--access: PCI functions in sysfs" "$(ls /sys/bus/pci/devices | wc -l)" "$(printf '%s\n' "$out" | sed -n 's/.*ok (\([0-9]*\) Funktionen.*/\1/p')"
row "--access: kernel lockdown" "$(sed -n 's/.*\[\(.*\)\].*/\1/p' /sys/kernel/security/lockdown)" \
  "$(printf '%s\n' "$out" | sed -n 's/.*Kernel-Lockdown \(.*\)$/\1/p' | sed 's/^keiner$/none/')"
[ $rc = 0 ] || log "$out"
rg /examples/pci-header.cfg --pci=all --json > pci-header.json
rg /examples/hpet.cfg --json > hpet.json
lspci -n > lspci-n.txt
for c in "pci-header.cfg --pci=all" "pcie.cfg --pci=all" "pci-bridge.cfg --pci=all" "hpet.cfg" "msr.cfg --cpu=all" "cmos-rtc.cfg --shared"; do
  set -- $c
  name=${1%.cfg}
  (cd / && regmill examples/$1 $2 --capture=/out/cap-$name.toml </dev/null > /out/cap-$name.txt 2>&1)
done
out=$(rg /examples/pci-header.cfg --pci=all --diff=cap-pci-header.toml); rc=$?
row "pci-header.cfg --pci=all --diff against its capture" "exit 0" "exit $rc"
[ $rc = 0 ] || log "$out"
out=$(rg /examples/hpet.cfg --diff=cap-hpet.toml); rc=$?
row "hpet.cfg --diff against its capture" "exit 0" "exit $rc"
[ $rc = 0 ] || log "$out"

)
echo "VMEND $?"
tar -c -C /out . | base64 > /dev/ttyS1
sync
poweroff -f
