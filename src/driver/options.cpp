#include "driver/options.h"

#include "messages/messages.h"

namespace {

// "--name=value": the value when arg has that name with a value.
bool valued(const std::string& arg, const std::string& name, std::string& value) {
    const std::string head = name + "=";
    if (arg.compare(0, head.size(), head) != 0) return false;
    value = arg.substr(head.size());
    return true;
}

// A file option given twice is refused: which file was meant cannot be told.
void take_file(const std::string& arg, const std::string& name, const std::string& v, std::string& to, Options& o) {
    if (to.empty()) to = v;
    else if (o.error.empty()) o.error = message(Msg::OptionTwice, {name, arg});
}

void take_one(const std::string& arg, Options& o) {
    std::string v;
    if (arg == "--check") o.check = true;
    else if (arg == "--help") o.help = true;
    else if (arg == "--verify") o.verify = true;
    else if (arg == "--version") o.version = true;
    else if (arg == "--json") o.json = true;
    else if (valued(arg, "--capture", v) && !v.empty()) take_file(arg, "--capture", v, o.capture, o);
    else if (valued(arg, "--journal", v) && !v.empty()) take_file(arg, "--journal", v, o.journal, o);
    else if (valued(arg, "--diff", v) && !v.empty()) take_file(arg, "--diff", v, o.diff, o);
    else if (valued(arg, "--cpu", v)) o.cpu = v, o.cpu_given = true;
    else if (valued(arg, "--pci", v)) o.pci = v.empty() ? "?" : v;
    else if (arg == "--access") o.access = true;
    else if (o.error.empty()) o.error = message(Msg::UnknownOption, {arg});
}

}  // namespace

Options take_options(std::vector<std::string>& args) {
    Options o;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0 && args[i].compare(0, 2, "--") == 0) take_one(args[i], o);
        else rest.push_back(args[i]);
    }
    args = std::move(rest);
    return o;
}

std::string version_text() { return "regmill 1.0\n"; }

// Fits a terminal of 80 columns; every exit code of the README's table has
// its row (tests/help.sh).
std::string usage_text() {
    return "Aufruf: regmill [DATEI] [BEFEHL|SCHALTER]... [OPTION]...\n"
           "Zeigt und setzt die Konfigurationsregister des Chipsatzes nach der\n"
           "Beschreibungsdatei DATEI (Endung .CFG; fehlt sie: Variable CHIPSET).\n"
           "\n"
           "Befehle (ohne Befehl: SHOW):\n"
           "  SHOW            alle Register zeigen\n"
           "  nn[:b]          Register nn (hex, Bytenummer b) und die folgenden zeigen\n"
           "  nn[:b]=wert     Register setzen (hh, $hh, %bits, &bits), dann zeigen\n"
           "  NAME[=liste]    Macro NAME mit der Variablenliste ausf\x81hren\n"
           "  DAT=datei       jede Zeile der Datei als Befehl ausf\x81hren\n"
           "  QUIET, VERBOSE  stiller Modus an, aus\n"
           "  L2=kb           Gr\x94\xE1" "e des L2-Cache in KB\n"
           "\n"
           "Schalter: /Q stiller Modus, /L2=kb Cachegr\x94\xE1" "e,\n"
           "  /DEBUG=buchstaben (D I M N O P W Z)\n"
           "\n"
           "Optionen:\n"
           "  --check           Beschreibungsdatei pr\x81" "fen, ohne Hardwarezugriff\n"
           "  --capture=DATEI   gelesene Werte als Maschinendatei des simulierten PC\n"
           "                    schreiben\n"
           "  --journal=DATEI   jeden Registerschreibzugriff in DATEI festhalten,\n"
           "                    R\x81" "ckg\x84ngig-Befehle in DATEI.undo.dat (DAT=DATEI.undo.dat)\n"
           "  --verify          Bits eines gesetzten Werts, die anders zur\x81" "ckgelesen\n"
           "                    werden, beenden den Lauf (Exitcode 47)\n"
           "  --cpu=N|all|LISTE MSRs der CPU N, aller CPUs oder der Liste (0-3,8);\n"
           "                    bei mehreren CPUs: Register einmal, Abweichungen je Gruppe\n"
           "  --json            ein JSON-Dokument statt des Berichts (docs/json.md)\n"
           "  --diff=VORLAGE    mit dem simulierten PC der Vorlage vergleichen, nur\n"
           "                    Abweichungen zeigen, nichts schreiben (Exitcode 48)\n"
           "  --pci=ADR|all|VENDOR:DEVICE\n"
           "                    Befehle auf der PCI-Funktion ADR ([DOM:]BUS:DEV.FN), auf\n"
           "                    jeder (all) oder jeder mit diesen IDs (INDEX32 an CF8h/CFCh)\n"
           "  --access          zeigen, welche Hardwarezugriffe dieser PC erlaubt\n"
           "  --help            diese Hilfe\n"
           "  --version         Version\n"
           "\n"
           "Umgebung:\n"
           "  CHIPSET           Beschreibungsdatei, wenn keine angegeben ist\n"
           "  REGMILL_MACHINE   Maschinendatei des simulierten PC (leer oder hw: echter PC)\n"
           "  REGMILL_TRACE     Datei f\x81r die Zugriffsspur des simulierten PC\n"
           "  REGMILL_STATE     Zustandsdatei des simulierten PC\n"
           "  REGMILL_JOURNAL   wie --journal\n"
           "  REGMILL_CPU       CPU der MSRs ohne --cpu (sonst 0)\n"
           "  REGMILL_PCI       ports: PCI-Konfiguration \x81" "ber die Ports des echten PC\n"
           "  REGMILL_PCI_IDS   Namensliste statt pci.ids f\x81r die --pci-\x9A" "berschriften\n"
           "  REGMILL_SYSFS     Ordner statt /sys f\x81r PCI, CPUs und Lockdown des echten PC\n"
           "  REGMILL_DEV       Ordner statt /dev f\x81r cpu/N/msr und mem des echten PC\n"
           "  REGMILL_PROC      Ordner statt /proc f\x81r iomem des echten PC\n"
           "  REGMILL_CHARSET   cp437: Zeichen der Codeseite 437 statt UTF-8 schreiben\n"
           "  NO_COLOR          keine Farben; TERM=dumb: keine Steuerzeichen\n"
           "\n"
           "Exitcodes (jede Meldung au\xE1" "er ok auch auf der Standardfehlerausgabe):\n"
           "   0  ok\n"
           "   1  Datei nicht gefunden, Fehler bei Zahleingabe, Wert abgelehnt\n"
           "   2  --check hat etwas gefunden\n"
           "   3  Fehler in Zahl\n"
           "   5  Befehl fehlt dem Prozessor\n"
           "   7  Fehler in Macro oder Maske\n"
           "   9  zu viele Konditionen\n"
           "  10  ENDIF ohne IF, Macro oder Register nicht gefunden, Wert nicht geschrieben\n"
           "  11  falsche Kondition, Fehler in Macrodefinition\n"
           "  20  Fehler in variantem Macro\n"
           "  21  fehlende Variable in der Liste\n"
           "  22  Variable nicht definiert\n"
           "  32  im virtuellen Modus nicht m\x94glich\n"
           "  33  unbekannte Verkn\x81pfung\n"
           "  40  kein Zugriff auf die Hardware\n"
           "  41  Maschinen-, Zustands- oder Protokolldatei unbrauchbar\n"
           "  42  Schreibzugriff vom Kernel abgelehnt\n"
           "  43  interner Fehler (kein Speicher, Bibliotheksfehler)\n"
           "  44  Journal nicht schreibbar\n"
           "  45  Aufnahmedatei nicht schreibbar\n"
           "  46  unbekannte Option\n"
           "  47  --verify: Bits eines gesetzten Werts nicht \x81" "bernommen\n"
           "  48  --diff hat Abweichungen gefunden\n"
           "  49  --pci nicht anwendbar oder Index jenseits FFFh\n"
           "  50  CPU-Auswahl unbrauchbar\n"
           "  51  Speicherregister so nicht erreichbar\n"
           "  52  R\x81" "ckg\x84ngig-Datei einer anderen Beschreibungsdatei oder Maschine\n"
           "  65  Fehler im Rechenausdruck\n"
           "  66  unbekannte Funktion im Rechenausdruck\n"
           "\n"
           "Beispiele:\n"
           "  regmill BOARD                 alle Register von BOARD.CFG zeigen\n"
           "  regmill BOARD /Q 51=3F        Register 51h still auf 3Fh setzen\n"
           "  regmill BOARD DAT=setup.dat   jede Zeile von setup.dat als Befehl ausf\x81hren\n";
}
