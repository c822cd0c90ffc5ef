#!/usr/bin/env bash
# Runs every exit code of the README's table on the simulated PC (or on the
# real machine's stand-ins where only it has the code) and checks that
# standard error holds the end's message. A code of the table without a
# case here fails.
#   exit_codes.sh BIN [sanitized]   (sanitized: the out-of-memory case is skipped)
set -u
bin=$(readlink -f "${1:?usage: exit_codes.sh path/to/regmill [sanitized]}")
sanitized=${2:-}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cd "$work" || exit 2

ports='MODE INDEX\nINDEXPORT 22\nDATENPORT 23\n'
printf '[cpu]\ngeneration = 586\n[[indexed]]\nindex_port = 0x22\ndata_port = 0x23\nregisters = { "50" = 0x12 }\n' > sim.toml
printf '[cpu]\ngeneration = 586\n[[indexed]]\nindex_port = 0x22\ndata_port = 0x23\nregisters = { "50" = 0x13 }\n' > golden.toml
printf '[cpu]\ngeneration = 486\n' > i486.toml
printf '[cpu]\ngeneration = 586\n[[indexed]]\nindex_port = 0x22\ndata_port = 0x23\nregisters = { "50" = 0xAA }\nread_only = ["50"]\n' > readonly.toml
printf '[cpu]\ngeneration = 486\nvirtual = true\n' > virtual.toml
printf '[cpu]\ngeneration = 586\nfrequency = 1\n' > badkey.toml
# the real machine's stand-ins: a PCI function whose configuration file
# cannot be written, and no right to any I/O port (a run as nobody)
mkdir -p sys/bus/pci/devices/0000:00:00.0
head -c 256 /dev/zero > sys/bus/pci/devices/0000:00:00.0/config
chmod 444 sys/bus/pci/devices/0000:00:00.0/config
# one PCI function of zeros
head -c 256 /dev/zero > pci.bin
printf '[[pci]]\naddress = "00:00.0"\nconfig = "pci.bin"\n' > pci.toml
# an undo file that another description file's journal made
printf '; gilt nur f\xc3\xbcr file=OTHER machine=other.toml (frei bis Byte 000000100)\n50=12\n' > u.dat
chmod 600 u.dat
# a state file too big for the memory left (the out-of-memory case)
awk 'BEGIN { for (i = 0; i < 400000; i++) printf "msr %08X 0000000000000000\n", i }' > big.state

# code | machine | description file C.CFG (printf format) | arguments | the line standard error must hold
# ("regmill: " where no line of C.CFG is the cause; standard output has the message without it)
# (one ending in "...": a line beginning so; the cause named depends on the machine)
cases=$(cat <<'TABLE'
0  | sim.toml     | PORTSINDEX 50 ; r\nBIT 7-0 ;\n       | C                         |
1  | sim.toml     | PORTS                                | NOFILE                    | regmill: #### Kann Datei NOFILE.CFG nicht finden
1  | sim.toml     | PORTSINDEX 50 ; r\nBIT 7-0 ;\n       | C 50=1FF                  | regmill: Fehler, Wert 1FF ist breiter als Register 50h (8 Bit)
2  | sim.toml     | PORTSDATAPORT 23\n                   | --check C                 | regmill: 1 Befund
3  | sim.toml     | PORTS                                | C L2=X                    | regmill: Fehler in Zahl:X
5  | i486.toml    | MODE RDMSR\nINDEX 1B ; apic\nBIT 7-0 ;\n | C                         | C.CFG:2: Unknown Opcode Error aufgetreten, regmill abgebrochen
7  | sim.toml     | MACRO FOO\n                          | C                         | C.CFG:1: Fehler in Macro FOO
9  | sim.toml     | IFS                                  | C                         | C.CFG:101: Abbruch: zu viele Konditionen
10 | sim.toml     | PORTS*ENDIF\n                        | C                         | C.CFG:4: Fehler: ENDIF ohne IF
10 | sim.toml     | PORTS                                | C FOO 50                  | regmill: Fehler, Macro FOO nicht gefunden
10 | sim.toml     | PORTSINDEX 50 ; r\n                  | C 51                      | regmill: Fehler, Register 51 nicht gefunden
11 | sim.toml     | *FOO\n                               | C                         | C.CFG:1: *FOO?? - Falsche Kondition
20 | sim.toml     | LET A=5\nMACRO M=#X:XX\n             | C M=A                     | C.CFG:2: Fehler in variantem Macro: #X:XX
21 | sim.toml     | LET A=5\nMACRO M=#3:XX\n             | C M=A                     | C.CFG:2: Fehlende Variable #3:XX in Liste: A
22 | sim.toml     | MACRO M=#1:XX\n                      | C M=NONE                  | C.CFG:1: Fehler: Variable:NONE nicht definiert 
32 | virtual.toml | PORTS                                | C L2=512                  | regmill: Parameter L: Blöcke > 1MB laden im virtuellen Modus nicht möglich
33 | sim.toml     | MACRO T=50:==XXXXXXXX\n*IF T *XOR T\n | C                        | C.CFG:2: unbekannte Verknüpfung in T *XOR T
40 | nobody       | MODE DIRECT\nINDEX 80 ; post code\nBIT 7-0 ;\n | C                  | C.CFG:2: Kein Zugriff auf Port 0080h: ...
41 | badkey.toml  | PORTS                                | C                         | regmill: badkey.toml:3: unbekannter Schlüssel cpu.frequency
41 | nothere.toml | PORTS                                | C                         | regmill: nothere.toml: Datei nicht lesbar
42 | nobody       | MODE INDEX32\nINDEXPORT CF8\nDATENPORT CFC\nBASEADR 80000000\nINDEX32 04 ; command\n | C 04=0 | regmill: PCI 00:00.0 Offset 04h nicht geschrieben: ...
43 | oom          | WRITELN never shown\n                | C                         | regmill: Interner Fehler (zu wenig Speicher), regmill abgebrochen
44 | sim.toml     | PORTS                                | C --journal=nodir/j       | regmill: Journaldatei nodir/j nicht schreibbar
45 | sim.toml     | PORTS                                | C --capture=nodir/c.toml  | regmill: Aufnahmedatei nodir/c.toml nicht schreibbar
46 | sim.toml     | PORTS                                | C --bogus                 | regmill: Unbekannte Option --bogus (--help zeigt die Optionen)
47 | readonly.toml | PORTSINDEX 50 ; r\nBIT 7-0 ;\n      | C /Q 50=12 --verify       | regmill: Wert 12 in Register 50h geschrieben, gelesen AA: Bits B8 nicht übernommen
48 | sim.toml     | PORTSINDEX 50 ; r\nBIT 7-0 ;\n       | C --diff=golden.toml      | regmill: Abweichung von golden.toml: 1 von 1 Registern
49 | sim.toml     | PORTS                                | C --pci=all               | regmill: Fehler, --pci=all: C greift nicht im Modus INDEX32 über CF8h/CFCh auf PCI-Funktionen zu
49 | pci.toml     | MODE INDEX32\nINDEXPORT CF8\nDATENPORT CFC\nINDEX 1000 ; beyond\n | C --pci=00:00.0 | C.CFG:4: Fehler, Index 1000h jenseits des PCI-Konfigurationsraums (bis FFFh)
50 | sim.toml     | PORTS                                | C --cpu=x                 | regmill: Fehler in --cpu=x: CPU-Nummer, Liste (0-3,8) oder all erwartet
51 | sim.toml     | MODE MEM\nBASEADR FED00000\nINDEX32 02 ; r\nBIT 7-0 ;\n | C        | C.CFG:3: Fehler, Speicherregister 00000000FED00002h: 32 Bit breit, aber nicht auf 4 Bytes ausgerichtet
52 | sim.toml     | PORTSINDEX 50 ; r\nBIT 7-0 ;\n       | C DAT=u.dat               | regmill: Rückgängig-Datei u.dat wurde für file=OTHER machine=other.toml geschrieben, ...
53 | sim.toml     | MODE INDEX32\nINDEXPORT CF8\nDATENPORT CFC\nBASEADR 80000000\nINDEX32 FE ; r\nBIT 7-0 ;\n | C | C.CFG:5: Fehler, Register FEh (32 Bit) liegt nicht in einem Doppelwort, nicht zugegriffen
54 | full         | PORTSINDEX 50 ; r\nBIT 7-0 ;\n       | C                         | regmill: Standardausgabe nicht schreibbar: Fehler 28 ...
56 | sim.toml     | MODE INDEX32\nINDEXPORT CF8\nDATENPORT CFC\nBASEADR 80000000\nINDEX32 00 ; id\n | C --pci=00:1f.7 | regmill: PCI-Funktion 00:1f.7 gibt es nicht
57 | hw           | SHARED\nMODE MEM\nBASEADR FEC00000\nINDEX32 00 ; select\n | C | regmill: C.CFG schreibt ein Indexregister, das der Kernel mitbenutzt (SHARED): auf dem echten PC nur mit --shared
58 | sim.toml     | PORTSINDEX 50 ; r\nBIT 7 ;0/1 cache\n     | C --set=cahce=enabled     | regmill: Fehler, --set=cahce=enabled: kein Feld "cahce"; am nächsten: cache
60 | sim.toml     | PORTSINDEX 50 ; r\nEXPECT 00\nBIT 7-0 ;\n | C                   | regmill: 1 von 1 Erwartungen nicht erfüllt
61 | sim.toml     | FOR PCI 1234:*\nPORTSINDEX 50 ; r\nBIT 7-0 ;\n | C                  | regmill: C passt nicht zu diesem PC: keine PCI-Funktion 1234:XXXX
61 | sim.toml     | FOR CPU AuthenticAMD\nPORTSINDEX 50 ; r\nBIT 7-0 ;\n | C             | regmill: C passt nicht zu diesem PC: CPU ? 0, erwartet AUTHENTICAMD
65 | sim.toml     | PORTSINDEX 50 ; r\nBIT 7-0 ;\nELSE ^DEZ(X&1)\n | C                | C.CFG:6: Fehler in Rechenausdruck: 1)
66 | sim.toml     | PORTSINDEX 50 ; r\nBIT 7-0 ;\nELSE ^ABC(1)\n | C                  | C.CFG:6: unbekannte Funktion: ^ABC
TABLE
)

# Whether a line of the file is want, or begins with it when want ends in
# "..."; in any case with a third argument (standard output upper-cases paths).
holds() {
  local want=$2 prefix=0
  [ "${want%...}" != "$want" ] && { want=${want%...}; prefix=1; }
  awk -v w="$want" -v prefix=$prefix -v fold="${3:-}" '
    { l = $0; x = w; if (fold != "") { l = toupper(l); x = toupper(x) } }
    prefix ? index(l, x) == 1 : l == x { found = 1 }
    END { exit !found }' "$1"
}

# trim VAR: VAR without the spaces at its ends (no subshell: it runs three times a case)
trim() { local s=${!1}; s=${s#"${s%%[![:space:]]*}"}; printf -v "$1" '%s' "${s%"${s##*[![:space:]]}"}"; }

# Runs one case: rc and err.txt.
run_case() {
  local machine=$1; shift
  case $machine in
    nobody)
      # no right to any port and no write to the stand-in: the case runs
      # only where the drop of every right is confirmed first
      local as=()
      if [ "$(id -u)" = 0 ]; then
        as=(setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all --bounding-set=-all)
        [ "$("${as[@]}" awk '/^CapEff/ {print $2}' /proc/self/status)" = 0000000000000000 ] || { rc=skip; return; }
      fi
      cp "$bin" own-copy && chmod 755 own-copy  # where nobody may run it
      "${as[@]}" env -u REGMILL_MACHINE REGMILL_SYSFS="$work/sys" ./own-copy "$@" > out.txt 2> err.txt < /dev/null ;;
    hw)
      # the real machine, refused before any access; memory through a /dev
      # that is not there, so that a refusal that failed reaches nothing
      env -u REGMILL_MACHINE REGMILL_SYSFS="$work/sys" REGMILL_DEV="$work/nodev" REGMILL_PROC="$work/noproc" "$bin" "$@" > out.txt 2> err.txt < /dev/null ;;
    full)
      # standard output on a full disk: its message is on standard error only
      REGMILL_MACHINE=sim.toml "$bin" "$@" > /dev/full 2> err.txt < /dev/null
      rc=$?
      echo "${want#regmill: }" > out.txt
      return ;;
    oom)
      [ -n "$sanitized" ] && { rc=skip; return; }
      (ulimit -v 20000; REGMILL_MACHINE=sim.toml REGMILL_STATE=big.state "$bin" "$@" > out.txt 2> err.txt < /dev/null) ;;
    *)
      REGMILL_MACHINE=$machine "$bin" "$@" > out.txt 2> err.txt < /dev/null ;;
  esac
  rc=$?
}

pass=0 fail=0 covered=" "
while IFS='|' read -r code machine cfg args want; do
  trim code; trim machine; trim cfg; want=${want# }
  [ -z "$code" ] && continue
  if [ "$cfg" = IFS ]; then
    cfg=$(for i in $(seq 101); do printf '*IF FLUSH\\n'; done)
  fi
  printf "${cfg//PORTS/$ports}" > C.CFG
  # shellcheck disable=SC2086
  run_case "$machine" $args
  if [ "$rc" = skip ]; then echo "code $code ($args): skipped here"; covered+="$code "; continue; fi
  ok=1
  [ "$rc" = "$code" ] || { echo "code $code ($args): exit $rc"; ok=0; }
  if [ -z "$want" ]; then
    [ -s err.txt ] && { echo "code $code ($args): standard error not empty:"; cat err.txt; ok=0; }
  elif ! holds err.txt "$want"; then
    echo "code $code ($args): standard error lacks '$want':"; cat err.txt; ok=0
  elif out_want=${want#C.CFG:*: } && ! holds out.txt "${out_want#regmill: }" fold; then
    echo "code $code ($args): standard output lacks the message:"; cat out.txt; ok=0
  fi
  if [ $ok = 1 ]; then pass=$((pass + 1)); covered+="$code "; else fail=$((fail + 1)); fi
done <<< "$cases"

# every code of the README's table has a case
for code in $(awk '/^## Exit codes/ {on = 1} on && /^\| [0-9]+ \|/ {print $2} on && /^## / && !/Exit codes/ {exit}' "$root/README.md"); do
  case $covered in *" $code "*) ;; *) echo "code $code of the README has no case"; fail=$((fail + 1)) ;; esac
done
echo "exit codes: $pass passed, $fail failed"
[ $fail = 0 ]
