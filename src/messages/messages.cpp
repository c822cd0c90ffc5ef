/*
 * Supplies the texts the program prints, built in as German with an exit code beside each, and
 * fills in their placeholders. A text is found by using its Msg number as an index, first into the
 * translations handed over at run time, then into the constant table, so both lists must follow
 * the order of the enumeration. For the table a compile-time check enforces that; for the
 * translations the caller has to. Exit codes come from the table alone, so a change of language
 * leaves them as they are. The translation list is the only state that changes, and text views
 * handed out earlier depend on it.
 */
#include "messages/messages.h"

namespace {

using enum Msg;

// In the order of Msg (a static assertion below holds them together).
constexpr Message kTable[] = {
    // --- the ends of a run
    {Ok, "ok", 0},
    {CheckOneFinding, "1 Befund", 2},  // --check found something
    {CheckFindings, "%1 Befunde", 2},
    {CheckFileOneFinding, "%1: 1 Befund", 0},  // --check of several files: the count of each
    {CheckFileFindings, "%1: %2 Befunde", 0},
    {CheckFileNotFound, "%1: nicht gefunden", 0},
    {NoDifference, "keine Abweichung von %1 (%2 Register verglichen)", 0},
    {DiffFound, "Abweichung von %1: %2 von %3 Registern", 48},  // --diff found a difference
    // EXPECT lines not met, after the whole report
    {ExpectUnmet, "%1 von %2 Erwartungen nicht erf\x81llt", 60},
    {ExpectUnmetOne, "1 von %1 Erwartungen nicht erf\x81llt", 60},
    // a FOR line the PC does not fit: only the functions' IDs were read
    {NotApplicable, "%1 passt nicht zu diesem PC: keine PCI-Funktion %2", 61},
    {NotApplicableFunction, "%1 passt nicht zu PCI %2 [%3]: erwartet %4", 61},
    {NotApplicableCpu, "%1 passt nicht zu diesem PC: CPU %2, erwartet %3", 61},
    {FileNotFound, "#### Kann Datei %1 nicht finden", 1},
    {NoFileGiven, "Aufruf: regmill DATEI [BEFEHL|SCHALTER]... [OPTION]... (keine DATEI und kein CHIPSET; --help zeigt mehr)", 1},
    {StreamTooBig, "#### Datei %1 ist keine normale Datei und gr\x94\xE1" "er als %2 MB: nicht gelesen", 1},
    {FileNestedTooDeep, "#### Datei %1 zu tief verschachtelt", 1},
    {HexNumberError, "%1 ####: Fehler bei Zahleingabe", 1},
    {ValueNegative, "Fehler, negativer Wert %1 f\x81r %2", 1},
    {BitValueChars, "Fehler, Bitwert %1 enth\x84lt andere Zeichen als 0, 1, X", 1},
    {BitValueTooLong, "Fehler, Bitwert %1 hat mehr Stellen als %2", 1},
    {ValueTooWide, "Fehler, Wert %1 ist breiter als %2", 1},
    {NumberError, "Fehler in Zahl:%1", 3},
    {UnknownOpcode, "Unknown Opcode Error aufgetreten, regmill abgebrochen", 5},
    {MacroError, "Fehler in Macro %1", 7},
    {MacroTooManyPorts, "Fehler in Macro %1: mehr als 6 Portzugriffe", 7},
    {BitNumberError, "Fehler in: %1", 7},
    {TooManyConditions, "Abbruch: zu viele Konditionen", 9},
    {EndifWithoutIf, "Fehler: ENDIF ohne IF", 10},
    {MacroNotFound, "Fehler, Macro %1 nicht gefunden", 10},
    {RegisterNotFound, "Fehler, Register %1 nicht gefunden", 10},
    {ValueNotWritten, "Fehler, Wert %1 nicht in Register %2 geschrieben", 10},
    {ReadbackDiffers, "Wert %1 in Register %2 geschrieben, gelesen %3: Bits %4 nicht \x81" "bernommen", 47},  // with --verify
    {WrongCondition, "%1?? - Falsche Kondition", 11},
    {MacroDefinitionError, "Fehler in Macrodefinition von %1", 11},
    {MacroNestedTooDeep, "Fehler in Macrodefinition von %1: Aufrufe zu tief verschachtelt", 11},
    {VariantMacroError, "Fehler in variantem Macro: %1", 20},
    {MissingVariable, "Fehlende Variable %1 in Liste: %2", 21},
    {UndefinedVariable, "Fehler: Variable:%1 nicht definiert ", 22},
    {MacroInVirtualMode, "Macro im virtuellen Modus nicht m\x94glich", 32},
    {BigloadInVirtualMode, "Parameter L: Bl\x94" "cke > 1MB laden im virtuellen Modus nicht m\x94glich", 32},
    {UnknownLink, "unbekannte Verkn\x81pfung in %1", 33},
    {ExpressionError, "Fehler in Rechenausdruck: %1", 65},
    {UnknownFunction, "unbekannte Funktion: %1", 66},
    {InternalError, "Interner Fehler (%1), regmill abgebrochen", 43},
    {InternalNoMemory, "zu wenig Speicher", 0},
    {InternalUnknown, "unbekannte Ausnahme", 0},
    {JournalRefused, "Journaldatei %1 %2", 44},
    {UndoBoundElsewhere, "R\x81" "ckg\x84ngig-Datei %1 geh\x94rt zu file=%2 machine=%3", 52},
    {UndoRefused, "R\x81" "ckg\x84ngig-Datei %1 %2", 52},
    {CaptureRefused, "Aufnahmedatei %1 %2", 45},
    {UnknownOption, "Unbekannte Option %1 (--help zeigt die Optionen)", 46},
    {PciChoiceBad, "Fehler, --pci=%1: erwartet wird [DOM:]BUS:DEV.FN, all oder VENDOR:DEVICE (hex)", 49},
    {PciNotPciFile, "Fehler, --pci=%1: %2 greift nicht im Modus INDEX32 \x81" "ber CF8h/CFCh auf PCI-Funktionen zu", 49},
    {IndexBeyondConfigSpace, "Fehler, Index %1h jenseits des PCI-Konfigurationsraums (bis FFFh)", 49},
    {RegisterSplitsDword, "Fehler, Register %1h (%2 Bit) liegt nicht in einem Doppelwort, nicht zugegriffen", 53},
    {PciOtherMode, "Fehler, --pci: Register %2h im Modus %1 \x81" "ber CF8h/CFCh erreicht eine andere PCI-Funktion", 49},
    {OutputNotWritten, "Standardausgabe nicht schreibbar: %1", 54},
    {PciNoFunction, "PCI-Funktion %1 gibt es nicht", 56},
    {SharedRefused, "%1 schreibt ein Indexregister, das der Kernel mitbenutzt (SHARED): auf dem echten PC nur mit --shared", 57},
    {SetRefused, "Fehler, --set=%1: %2", 58},
    {SetForm, "erwartet wird [REGISTER:]FELD=WERT oder REGISTER=WERT (REGISTER: Index wie in der Datei, in einer Capability ID+Index, z. B. 10+08)", 0},
    {SetNoRegister, "kein Register %1 in der Datei", 0},
    {SetNoField, "kein Feld \"%1\"; am n\x84" "chsten: %2", 0},
    {SetFieldTwice, "Feld \"%1\" steht in mehreren Registern: %2; REGISTER:FELD=WERT w\x84hlt eines", 0},
    {SetNoMeaning, "Feld \"%1\" kennt den Wert \"%2\" nicht; am n\x84" "chsten: %3", 0},
    {SetValueWidth, "Wert %1 passt nicht in Feld \"%2\" (%3 Bit)", 0},
    {SetPassedOver, "--set=%1: PCI %2 hat das Register nicht, \x81" "bergangen", 0},
    {DiffWritesNothing, "Fehler, --diff schreibt nichts: %1 nicht geschrieben", 1},
    {SignalEnd, "regmill durch Signal %1 beendet", 0},  // ends with 128 plus the signal's number
    {MemBeyond64Bits, "Fehler, Speicherregister %1h + %2h liegt jenseits von 64 Bit", 51},
    {MemNotAligned, "Fehler, Speicherregister %1h: %2 Bit breit, aber nicht auf %3 Bytes ausgerichtet", 51},
    {BarNeedsPci, "Fehler, BASEADR %1 braucht eine PCI-Funktion (--pci=ADRESSE)", 51},
    {BarNumber, "Fehler, BASEADR %1: es gibt nur BAR0 bis BAR5", 51},
    {BarPastEnd, "Fehler, Register %1h liegt hinter dem Ende von BAR%2 von PCI %3 (%4h Bytes)", 51},
    {BarNotInHeader, "Fehler, %1 von PCI %2: der Header-Typ %3 hat nur %4 BAR", 51},
    {BarIsIo, "Fehler, %1 von PCI %2 ist ein I/O-BAR, kein Speicher", 51},
    {BarNoHighHalf, "Fehler, %1 von PCI %2: ein 64-Bit-BAR ohne BAR%3 f\x81r die obere H\x84lfte", 51},
    {BarUnassigned, "Fehler, %1 von PCI %2 ist nicht zugewiesen (0)", 51},
    {BarNoMemory, "Fehler, %1 von PCI %2 (%3h): kein Speicher dahinter", 51},
    {OptionTwice, "Option %1 zweimal angegeben: %2", 46},
    {OptionsExclusive, "Optionen %1 und %2 schlie\xE1" "en einander aus", 46},
    {CommandTooLong, "Befehl l\x84nger als %1 Zeichen, nicht ausgef\x81hrt", 1},  // a command file line that a line cannot hold
    {CpuListUnreadable, "%1: die Liste der CPUs online ist nicht lesbar (devices/system/cpu/online)", 50},
    {CpuListExpected, "Fehler in %1: CPU-Nummer, Liste (0-3,8) oder all erwartet", 50},
    {CpuNumberExpected, "Fehler in %1: eine CPU-Nummer erwartet", 50},
    {CpuNotOnline, "%1: CPU %2 ist nicht online (online: %3)", 50},
    {UndoWrittenFor, "wurde f\x81r file=%1 machine=%2 geschrieben, nicht f\x81r file=%3 machine=%4", 0},
    // why an undo line is a comment: after "; ACCESS old=VALUE: "
    {UndoNoCr0Command, "CR0 setzt kein Befehl", 0},
    {CauseUndoNotOurs, "ist nicht von regmill f\x81r diesen Benutzer angelegt (Eigent\x81mer %1, Modus %2, erwartet Modus 0600)", 0},
    {CauseUndoNoBinding, "ist nicht von regmill angelegt: keine Zeile bindet sie an eine Beschreibungsdatei", 0},
    {CauseUndoCannotRun, "stellt nicht jeden Schreibzugriff wieder her, nichts geschrieben (Zeile %1: %2)", 0},
    {UndoReachedOtherwise, "die erste Indexzeile f\x81r %1 erreicht das Register anders", 0},
    {UndoNoIndexLine, "keine Indexzeile der Datei nennt %1", 0},
    {CpusDifferOne, "%1 Register unterscheidet sich zwischen den CPUs %2", 0},
    {CpusDiffer, "%1 Register unterscheiden sich zwischen den CPUs %2", 0},
    {CauseIsLink, "ist eine symbolische Verkn\x81pfung", 0},
    {CauseNotRegular, "ist keine normale Datei", 0},
    {CauseNotWritable, "nicht schreibbar", 0},
    // --- the real machine's refusals, and their causes
    {RegisterName, "Register %1", 0},
    {RegisterWidth, "%1 (%2 Bit)", 0},
    {PortRefused, "Kein Zugriff auf Port %1h: %2 (REGMILL_MACHINE=Datei w\x84hlt den simulierten PC)", 40},
    {PciNotWritten, "PCI %1 Offset %2h nicht geschrieben: %3", 42},
    {MsrNotWritten, "MSR %1h auf CPU %2 nicht geschrieben: %3", 42},
    {MsrNotReadable, "MSR %1h auf CPU %2 nicht lesbar: %3", 0},  // then ends as an instruction the processor lacks
    {MsrNotReadableRights, "MSR %1h auf CPU %2 nicht lesbar: %3", 40},
    {Cr0NotReachable, "CR0 ist unter Linux nicht zug\x84nglich", 0},
    {WbinvdNotRunnable, "WBINVD ist unter Linux nicht ausf\x81hrbar", 0},
    {InvdNotRunnable, "INVD ist unter Linux nicht ausf\x81hrbar", 0},
    {PciWarning, "Warnung: PCI %1 %2; gezeigt wird FFh", 0},
    {PciUnreadable, "nicht lesbar: %1", 0},
    {PciUnreadableFrom, "ab Offset %1h nicht lesbar: %2", 0},
    {PciNoDataFrom, "liefert ab Offset %1h keine Daten (%2)", 0},
    {CausePciHeaderOnly, "ohne root-Rechte nur die ersten 64 Bytes", 0},
    {CauseFileShort, "Datei zu kurz", 0},
    {CauseBytesTaken, "nur %1 von %2 Bytes angenommen", 0},
    {CauseNoCpu, "CPU %1 gibt es nicht", 0},
    {CauseCpuOffline, "CPU %1 ist nicht online (online: %2)", 0},
    {CauseCpuNoDevice, "CPU %1 hat kein %2", 0},
    {CauseNoMsrModule, "das Modul msr ist nicht geladen (modprobe msr)", 0},
    {CauseNoMsrs, "der Prozessor hat keine MSRs", 0},
    {CauseNoSuchMsr, "das MSR gibt es auf diesem Prozessor nicht", 0},
    {CauseMsrRefused, "der Prozessor hat dieses MSR nicht oder nimmt den Wert nicht an", 0},
    {CauseMsrWritesLocked, "der Kernel sperrt MSR-Schreibzugriffe (msr.allow_writes)", 0},
    {CauseLockdown, "Kernel-Lockdown (%1)", 0},
    {CauseNoRoot, "keine root-Rechte", 0},
    {CauseRefusedToRoot, "der Kernel verweigert es auch root (EPERM)", 0},
    {CauseNoPortIo, "der Kernel hat keinen Port-Zugriff (ENOSYS)", 0},
    {CauseErrno, "Fehler %1 (%2)", 0},
    // --- machine, state and trace files of the simulated PC
    {MachineFileLine, "%1:%2: %3", 41},
    {WholeFileProblem, "%1: Datei %2", 41},
    {NamedFileProblem, "Datei %1 %2", 0},
    {ReadNotRegular, "nicht lesbar (keine normale Datei)", 0},
    {ReadTooBig, "zu gro\xE1 (mehr als %1 MB)", 0},
    {ReadUnreadable, "nicht lesbar", 0},
    {TomlSyntax, "Syntaxfehler (%1)", 0},
    {MachineUnknownKey, "unbekannter Schl\x81ssel %1%2", 0},  // %2: the nearest key, or nothing
    {MachineBadValue, "ung\x81ltiger Wert f\x81r %1", 0},
    {MachineBadKey, "ung\x81ltiger Wert f\x81r %1 \"%2\"", 0},
    {MachineBadCr0, "ung\x81ltiger Wert f\x81r cpu.cr0 (PE-Bit gesetzt bei virtual = false)", 0},
    {ConfigOutsideFolder, "pci.config %1 nicht im Ordner der Maschinendatei (relativ, ohne ..)", 0},
    {DumpSecondHeading, "zweite Ger\x84tezeile f\x81r %1", 0},
    {DumpRowWithoutBytes, "Zeile %1 ohne Bytes", 0},
    {DumpBadByte, "ung\x81ltiges Byte %1 in Zeile %2", 0},
    {DumpRowLength, "Zeile %1 hat %2 Bytes, nicht 16", 0},
    {DumpRowOffset, "Zeile %1 hat einen Offset, der kein Vielfaches von 10h ist", 0},
    {DumpRowOverlaps, "Zeile %1 steht schon weiter oben", 0},
    {PciAllNeedsHeadings, "address = \"*\" braucht einen Auszug von lspci -xxx mit Ger\x84tezeilen: %1", 0},
    {PciNoBytes, "keine Bytes f\x81r %1 in %2 (lspci -xxx schreibt sie)", 0},
    {PciFunctionMissing, "PCI-Funktion %1 nicht in %2", 0},
    {PortTwice, "[[indexed]]: Port %1 doppelt belegt", 0},
    {PciAddressTwice, "[[pci]]: Adresse %1 doppelt", 0},
    {MemoryOverlap, "[[memory]]: Bereich ab %1 \x81" "berlappt einen anderen", 0},
    {MachineNoSuchCpu, "[msr_cpu.%1]: CPU %1 gibt es nicht (cpu.count = %2)", 0},
    {TraceNotWritable, "Protokolldatei %1 nicht schreibbar", 41},
    {StateNotWritable, "Zustandsdatei %1 nicht schreibbar", 41},
    {StateRefused, "Zustandsdatei %1 %2", 41},
    {TraceRefused, "Protokolldatei %1 %2", 41},
    {StateNotLockable, "Zustandsdatei %1 nicht sperrbar", 41},
    {StateBusy, "Zustandsdatei %1 wird von einem anderen Lauf benutzt, warte ...", 0},
    {StateBadLine, "ung\x81ltiger Wert f\x81r Zustand", 0},
    // --- notices, prompts and help on the way
    // after a field's meaning (or a register's header): its EXPECT line
    {ExpectMarkMet, "[erwartet %1: erf\x81llt]", 0},
    {ExpectMarkUnmet, "[erwartet %1: NICHT erf\x81llt]", 0},
    // the list of those not met on standard error, after "FILE:LINE: "
    {ExpectUnmetField, "Register %1, Feld \"%2\": Wert %3, erwartet %4", 0},
    {ExpectUnmetRegister, "Register %1: Wert %2, erwartet %3", 0},
    {ExpectOnCpus, "%1 auf CPU %2", 0},
    {CauseNoRegularFile, "keine normale Datei", 0},
    {ExtendedByPorts, "regmill: PCI-Offset %1h \x81" "ber die Ports CF8h/CFCh: nur Chips\x84tze mit eingeschalteter erweiterter Adressierung liefern ihn", 0},  // straight to standard error
    {CauseIomemUnreadable, "%1 nicht lesbar: ob die Adresse im Arbeitsspeicher liegt, ist unbekannt", 0},
    {CauseInRam, "die Adresse liegt im Arbeitsspeicher (System RAM laut %1)", 0},
    {MemBarPlace, "%1 (%2 BAR%3 + %4h)", 0},
    {MemRefused, "Kein Zugriff auf Speicher %1: %2 (REGMILL_MACHINE=Datei w\x84hlt den simulierten PC)", 40},
    {CauseNoSuchFile, "%1 gibt es nicht", 0},
    {CausePastEnd, "die Adresse liegt hinter dem Ende von %1", 0},
    {CauseStrictDevmem, "der Kernel verbietet den Bereich (STRICT_DEVMEM)", 0},
    {PciNoneHere, "keine PCI-Funktion auf diesem PC", 56},
    {PciNoneChosen, "keine PCI-Funktion [%1] auf diesem PC", 56},
    {CapabilityNeedsPci, "Fehler, %1 braucht den Modus INDEX32 \x81" "ber CF8h/CFCh", 49},
    {CapabilityIdWidth, "Fehler, %1 %2: die ID hat %3 Bit", 49},
    {CapabilityMissing, "Capability %1h fehlt bei PCI %2: ihre Register werden \x81" "bergangen", 0},
    {CapabilityUnreadable, "Capability %1h bei PCI %2 nicht lesbar: ohne root-Rechte nur die ersten %3 Bytes", 40},
    {ExtCapabilityMissing, "Erweiterte Capability %1h fehlt bei PCI %2: ihre Register werden \x81" "bergangen", 0},
    {CapabilityNthMissing, "Capability %1h Nr. %2 fehlt bei PCI %3: ihre Register werden \x81" "bergangen", 0},
    {ExtCapabilityNthMissing, "Erweiterte Capability %1h Nr. %2 fehlt bei PCI %3: ihre Register werden \x81" "bergangen", 0},
    {MacroCall, "Macro-Aufruf: %1 %2", 0},
    {MacroDone, "Befehl %1 ausgef\x81hrt, Flush mit Blockgr\x94\xe1" "e:%2 KByte", 0},
    {WbinvdByBigload, "Virtueller Modus, WBINVD durch bigload ersetzt", 0},
    {JumpNotFound, "Register %1 nicht gefunden", 0},
    {Cr0ToSet, "CR0 zu setzen auf:", 0},
    {TimeoutInputReady, "Timeout bei wait_input_ready (Bit 1 = 0)", 0},
    {TimeoutOutputFull, "Timeout bei Wait_output_full (Bit 0 = 1)", 0},
    {TimeoutOutputClear, "Timeout bei Wait_output_clear (Bit 0=0)", 0},
    {TimeoutCommandReady, "Timeout bei Wait_command_ready (Bit 3 = 0) ", 0},
    {TimeoutInCommand, "bei In command", 0},
    {Banner, "Konfigurationsdatei: ", 0},  // the report's first line, before the file's name
    {DiffHeading, "Vergleich: %1 | %2", 0},
    {TraceOpened, "###ge\x94" "ffnet: ", 0},  // DEBUG=D, before the file's name
    {TraceClosed, "###geschlossen: ", 0},
    {Prompt, " >> CR:Cont, ESC:halt, S,M:Display, I:Index, ?:Help, P,%,$:Pattern/Bin/Hex", 0},
    {HexEntry, "Eingabe in Hex, aktuell: $", 0},
    {BinEntry, "Eingabe Bin\x84r, aktuell: %", 0},
    {PatternEntry, "Eingabeform: Bit(s):=Wert  :", 0},
    {IndexEntry, "neuer Index:$", 0},
    {KeyHelp, "S         : Toggle Display: Bedeutung  aller Bits / nur aktives Bit \n"
     "M         : Toggle Pattern: Bitmuster oder Bit-Liste\n"
     "R         : Repeat, Wiederholung \n"
     "%bb..     : (oder Bbb Eingabe bin\x84r mit 8, 16 oder 32 Bits\n"
     "&         : ebenso, da % nicht batchtauglich\n"
     "$nn       : (oder Hnn Eingabe in Hex\n"
     "Pnnn:=bbb : Pattern, Eingabe mit Bitnummer(n):=bbb, z.B. 765:=101\n"
     "Inn       : (oder /nn), neuer Index\n"
     "?         : help\n"
     "Q, ESC    : halt\n"
     "CR        :(oder sonst) weiter\n", 0},  // the keys at the prompt, one a line
    // --- the checker's findings
    {FindMeant, " (gemeint: %1?)", 0},
    {FindIfWithoutEndif, "*IF ohne *ENDIF", 0},
    {FindMacroUndefined, "Macro %1 wird aufgerufen, ist aber nirgends definiert", 0},
    {FindIncludeTooDeep, "*INCLUDE %1: mehr als 40 Dateien zugleich offen, beendet den Lauf (zu tief verschachtelt)", 0},
    {FindIncludeMissing, "*INCLUDE-Datei %1 nicht gefunden", 0},
    {FindIncludesItself, "*INCLUDE %1 schlie\xE1t sich selbst ein", 0},
    {FindLineTooLong, "Zeile l\x84nger als 255 Zeichen (%1), der Rest wird nicht gelesen", 0},
    {FindBinary, "Bin\x84rzeichen %1 in der Zeile", 0},
    {FindUnknownKeyword, "unbekanntes Schl\x81sselwort %1%2, die Zeile wird \x81" "bergangen", 0},
    {FindUnknownBlockKeyword, "unbekanntes Schl\x81sselwort %1%2 beendet den Lauf (Falsche Kondition)", 0},
    {FindTooManyBlocks, "mehr als %1 verschachtelte *IF beenden den Lauf (zu viele Konditionen)", 0},
    {FindElseWithoutIf, "%1 ohne *IF: alle folgenden Zeilen werden \x81" "bergangen", 0},
    {FindEndifWithoutIf, "*ENDIF ohne *IF beendet den Lauf", 0},
    {FindEndcapabilityAlone, "ENDCAPABILITY ohne CAPABILITY oder EXTCAPABILITY", 0},
    {FindBadNumber, "ung\x81ltige Zahl \"%1\" beendet den Lauf", 0},
    {FindCapabilityOutsidePci, "%1 au\xE1" "erhalb des Modus INDEX32 \x81" "ber CF8h/CFCh beendet den Lauf (Code 49)", 0},
    {FindCapabilityIdWidth, "%1 %2: die ID hat %3 Bit, der Lauf endet (Code 49)", 0},
    {FindCacheSize, "%1 beendet den Lauf (Fehler in Zahl): eine Cachegr\x94\xE1" "e von 32 bis 2096671 KB", 0},
    {FindUnknownMode, "unbekannter MODE-Wert %1%2, der Modus bleibt", 0},
    {FindBarNumber, "BASEADR %1: es gibt nur BAR0 bis BAR5, der Lauf endet (Exit 51)", 0},
    {FindBadAddress, "ung\x81ltige Adresse \"%1\" (bis 64 Bit hexadezimal oder BAR0 bis BAR5) beendet den Lauf", 0},
    {FindMemBeyond64Bits, "Speicherregister jenseits von 64 Bit, der Lauf endet (Exit 51)", 0},
    {FindMemNotAligned, "Speicherregister %1h: %2 Bit breit, aber nicht auf %3 Bytes ausgerichtet, der Lauf endet (Exit 51)", 0},
    {FindReadAsIndex, "%1 ist kein Schl\x81sselwort der Sprache, gelesen als INDEX (8 Bit)", 0},
    {FindBadIndexNumber, "ung\x81ltige Zahl \"%1\" in der Indexzeile beendet den Lauf", 0},
    {FindTooManyIndexes, "mehr als vier Indizes (%1), die \x81" "brigen werden nicht gelesen", 0},
    {FindMsrByte, "Bytenummer %1 \x81" "ber 7 im Modus RDMSR: ein MSR hat die Bytes 0 bis 7", 0},
    {FindWholeMsrField, "ein ganzes MSR (INDEX msr:*) hat keine Felder: der Lauf \x81" "bergeht die Zeile", 0},
    {FindIndexBeyondConfigSpace, "Index %1h jenseits des PCI-Konfigurationsraums (bis FFFh) beendet den Lauf (Code 49)", 0},
    {FindIndexDependsOnPci, "Index %1h im Modus INDEX32 \x81" "ber CF8h/CFCh: ohne --pci erreicht BASEADR + Index Funktion %2 Offset %3, mit --pci %4", 0},
    {FindPciEndsRun, "endet der Lauf (Code 49)", 0},
    {FindPciOffset, "Offset %1h der gew\x84hlten Funktion", 0},
    {FindRegisterSplitsDword, "Register %1h (%2 Bit) liegt nicht in einem Doppelwort, der Lauf endet (Exit 53)", 0},
    {FindBaseLowByte, "BASEADR %1 im Modus INDEX32: das niedrige Byte ist nicht 0, jeder Index wird um %2 versetzt (gemeint: BASEADR %3?)", 0},
    {FindIndexReachesOther, "Index %1h im Modus INDEX32: BASEADR + Index erreicht Funktion %2 Offset %3, nicht Offset %1h der Funktion %4 (gemeint: BASEADR %5 und Index %3?)", 0},
    {FindBitBeyondWidth, "Bitauswahl \"%1\": Bit %2 jenseits der Registerbreite von %3 Bit", 0},
    {FindRangeReversed, "Bitauswahl \"%1\": Bereich verkehrt herum, gew\x84hlt wird nur Bit %2", 0},
    {FindBadBitNumber, "Bitauswahl \"%1\": ung\x81ltige Bitnummer \"%2\" beendet den Lauf%3", 0},
    {FindBitAbove31, "Bitauswahl \"%1\": Bit %2 \x81" "ber 31 beendet den Lauf", 0},
    {FindDigitsAreBits, "Bitauswahl \"%1\": unter einem Register von %2 Bit ist jede Ziffer eine Bitnummer, gew\x84hlt werden %3 Bit", 0},
    {FindReadAsBit, "%1 ist kein Schl\x81sselwort der Sprache, gelesen als %2", 0},
    {FindFieldOverlaps, "Bitfeld \"%1\" \x81" "berlappt ein fr\x81heres Feld des Registers", 0},
    {FindPatternNotHex, "Wertmuster %1: \"%2\" ist keine Hexziffer, beendet den Lauf", 0},
    {FindPatternNeverMatches, "Wertmuster %1 enth\x84lt andere Zeichen als 0, 1 und X und passt nie", 0},
    {FindPatternWidth, "Wertmuster %1 hat %2 Stellen, das Bitfeld %3", 0},
    {FindExpectNoRegister, "EXPECT vor der ersten Indexzeile: es gibt nichts zu pr\x81" "fen", 0},
    {FindForForm, "FOR-Zeile: %1 ist keine PCI-Kennung VVVV:DDDD (hex, im Ger\x84t * oder X), nach PCI, mehrere durch Komma", 0},
    {FindForCpuForm, "FOR CPU-Zeile: %1 ist kein CPU-Hersteller (12 Zeichen wie GenuineIntel) und keine Familie (hex, bis 3 Ziffern); nach CPU der Hersteller, dann Familien durch Komma", 0},
    {FindExpectNotBits, "EXPECT-Wert %1 besteht nicht aus Bitziffern 0, 1, X (mehrere durch Komma getrennt): nie erf\x81llt", 0},
    {FindExpectNotHex, "EXPECT-Wert %1 besteht nicht aus Hexziffern und X (mehrere durch Komma getrennt): nie erf\x81llt", 0},
    {FindExpectFieldWidth, "EXPECT-Wert %1 hat %2 Stellen, das Bitfeld %3: nie erf\x81llt", 0},
    {FindExpectRegisterWidth, "EXPECT-Wert %1 hat %2 Hexziffern, das Register %3: nie erf\x81llt", 0},
    {FindUnknownFunction, "unbekannte Funktion %1 beendet den Lauf (Code 66): %2", 0},
    {FindExpressionError, "Fehler im Rechenausdruck beendet den Lauf (Code 65): %1", 0},
    {FindDefinitionWithoutEquals, "Definition ohne '=' beendet den Lauf: %1", 0},
    {FindHashWithoutDigit, "\"#\" ohne Ziffer in %1 beendet den Lauf (Code 20)", 0},
    {FindVariableUnfillable, "Variable #%1 in %2: keine Liste eines Befehls kann sie f\x81llen", 0},
    {FindBadStatementNumber, "ung\x81ltige Zahl in der Anweisung %1 beendet den Lauf", 0},
    {FindMaskNotHex, "Hexmaske der Anweisung %1: \"%2\" ist keine Hexziffer, beendet den Lauf", 0},
    {FindCdnwDigits, "CDNW ohne zwei Ziffern beendet den Lauf: %1", 0},
    {FindUnknownLink, "unbekannte Verkn\x81pfung %1%2 beendet den Lauf", 0},
    {FindEmptyCondition, "leerer Eintrag in der Bedingung beendet den Lauf (Code 11)", 0},
    {FindDatTooDeep, "DAT-Datei %1 zu tief verschachtelt, beendet den Lauf", 0},
    {FindDatMissing, "DAT-Datei %1 nicht gefunden, beendet den Lauf", 0},
    {FindCommandTooLong, "Befehl l\x84nger als 255 Zeichen (%1) beendet den Lauf", 0},
    {FindBadByteNumber, "ung\x81ltige Bytenummer \"%1\" beendet den Lauf", 0},
    {FindNoIndexLineSet, "%1: keine Indexzeile nennt es, beendet den Lauf (nicht gefunden)", 0},
    {FindEndsTheRun, "%1, beendet den Lauf", 0},
    {FindSwitchAsMacro, "Schalter /%1 wirkt nur auf der Befehlszeile: hier ruft die Zeile ein Macro %1 auf", 0},
    {FindSwitchAsUndefinedMacro, "Schalter /%1 wirkt nur auf der Befehlszeile: hier ruft die Zeile ein Macro %1 auf, das nicht definiert ist, und beendet den Lauf", 0},
    {FindNoSwitch, "kein Schalter /%1, beendet den Lauf", 0},
    {FindNoSwitchNoMacro, "kein Schalter /%1 und kein Macro dieses Namens, beendet den Lauf", 0},
    {FindMacroNotDefined, "Macro %1 ist in der Beschreibungsdatei nicht definiert, beendet den Lauf%2", 0},
    {FindSequenceTooLong, "Macro %1 zeichnet %2 Portzugriffe auf, mehr als %3 beenden den Lauf", 0},
    {FindMacroDefinedLater, "Macro %1 wird aufgerufen, ist aber erst danach definiert (%2:%3): der Aufruf beendet den Lauf (Code 11)", 0},
    {FindMacroInBlock, "Macro %1 ist nur in einem Block definiert (%2:%3): wird der Block nicht genommen, beendet diese Zeile den Lauf (Code 11)", 0},
    {FindMacroFails, "Macro %1 (%2:%3) endet mit dem Fehler einer Anweisung, hier ausgef\x81hrt beendet er den Lauf", 0},
    {FindCallsTooDeep, "Macro-Aufrufe ohne Ende oder tiefer als %1 verschachtelt (%2): beendet den Lauf (Code 11)", 0},
    {FindNotAValue, "Wert %1 ist weder Hexzahl noch Bitwert: nichts wird geschrieben, beendet den Lauf", 0},
    {FindCpuChoice, "--cpu=%1 beendet den Lauf: eine CPU-Nummer, eine Liste (0-3,8) oder all", 0},
    {FindLetNamedLikeMacro, "LET %1 hei\xE1t wie ein Macro: ein Befehl %1 endet an dieser Zeile (Code 11)", 0},
    {FindUnderOtherWidth, " (unter einem Register von %1 Bit, wenn ein Block nicht genommen wird)", 0},
    // --- --access: what the real machine allows
    {AccessHeading, "Zugriffsrechte der echten Maschine (gefragt, nichts gelesen oder geschrieben):", 0},
    {AccessUser, "Benutzer", 0},
    {AccessUserLine, "UID %1, CAP_SYS_ADMIN %2, CAP_SYS_RAWIO %3, Kernel-Lockdown %4", 0},
    {AccessUserRoot, "UID %1 (root), CAP_SYS_ADMIN %2, CAP_SYS_RAWIO %3, Kernel-Lockdown %4", 0},
    {AccessYes, "ja", 0},
    {AccessNo, "nein", 0},
    {AccessNoLockdown, "keiner", 0},
    {AccessOk, "ok", 0},
    {AccessNoPci, "sysfs listet keine PCI-Funktion (%1/bus/pci/devices)", 0},
    {AccessNoRead, "keine Leserechte auf %1", 0},
    {AccessPciHeaderOnly, "nur die ersten 64 Bytes jeder Funktion (ohne CAP_SYS_ADMIN)", 0},
    {AccessPciFunctions, "ok (%1 Funktionen in sysfs)", 0},
    {AccessNoWriteRoot, "keine Schreibrechte auf %1 (keine root-Rechte)", 0},
    {AccessPciWriteHeaderOnly, "ohne CAP_SYS_ADMIN nur die ersten 64 Bytes", 0},
    {AccessPciRead, "PCI-Konfiguration lesen", 0},
    {AccessPciWrite, "PCI-Konfiguration schreiben", 0},
    {AccessNoRawio, "keine root-Rechte (CAP_SYS_RAWIO fehlt)", 0},
    {AccessPorts, "Port-Zugriff (ioperm/iopl)", 0},
    {AccessMissing, "%1 fehlt", 0},
    {AccessMsrWritesOff, "der Kernel sperrt MSR-Schreibzugriffe (msr.allow_writes=off)", 0},
    {AccessNoWrite, "keine Schreibrechte auf %1", 0},
    {AccessMsrWritesLogged, "ok (msr.allow_writes=%1: der Kernel meldet jeden Schreibzugriff)", 0},
    {AccessMsrRead, "MSR lesen", 0},
    {AccessMsrWrite, "MSR schreiben", 0},
    {AccessMem, "Speicher (/dev/mem)", 0},
    {AccessMemBar, "Speicher im BAR (resourceN)", 0},
    // --- the usage and the version
    {Usage,
     "Aufruf: regmill [DATEI] [BEFEHL|SCHALTER]... [OPTION]...\n"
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
     "  --check DATEI...  Beschreibungsdateien pr\x81" "fen, ohne Hardwarezugriff;\n"
     "                    DAT=BEFEHLE: Befehlsdatei gegen die Datei davor pr\x81" "fen\n"
     "  --capture=DATEI   gelesene Werte als Maschinendatei des simulierten PC\n"
     "                    schreiben\n"
     "  --journal=DATEI   jeden Registerschreibzugriff in DATEI festhalten,\n"
     "                    R\x81" "ckg\x84ngig-Befehle in DATEI.undo.dat (DAT=DATEI.undo.dat)\n"
     "  --verify          Bits eines gesetzten Werts, die anders zur\x81" "ckgelesen\n"
     "                    werden, beenden den Lauf (Exitcode 47)\n"
     "  --cpu=N|all|LISTE MSRs der CPU N, aller CPUs oder der Liste (0-3,8);\n"
     "                    bei mehreren CPUs: Register einmal, Abweichungen je Gruppe\n"
     "  --json            ein JSON-Dokument statt des Berichts (docs/json.md)\n"
     "  --metrics         Prometheus-Metriken statt des Berichts (Textformat)\n"
     "  --diff=VORLAGE    mit dem simulierten PC der Vorlage vergleichen, nur\n"
     "                    Abweichungen zeigen, nichts schreiben (Exitcode 48)\n"
     "  --pci=ADR|all|VENDOR:DEVICE\n"
     "                    Befehle auf der PCI-Funktion ADR ([DOM:]BUS:DEV.FN), auf\n"
     "                    jeder (all) oder jeder mit diesen IDs (INDEX32 an CF8h/CFCh)\n"
     "                    BUS:DEV (je Teil h\x94" "chstens zwei Ziffern): jede Funktion\n"
     "                    des Ger\x84ts, jedes andere X:Y ist VENDOR:DEVICE\n"
     "  --brief           kurzer Bericht: ein Register eine Zeile, Kommentare einmal\n"
     "  --set=[REG:]FELD=WERT, --set=REG=WERT\n"
     "                    ein Bitfeld nach Name und Wert (Ziffern, $hex, Bedeutung)\n"
     "                    oder ein Register nach seinem Platz in der Datei setzen\n"
     "                    (in einer Capability ID+Index: 10+08); Exitcode 58\n"
     "  --access          zeigen, welche Hardwarezugriffe dieser PC erlaubt\n"
     "  --fits            Beschreibungsdateien des Suchpfads, deren FOR passt\n"
     "  --color=WANN      Farben: auto (am Terminal), always, never, dos (PC-Farben)\n"
     "  --shared          SHARED-Dateien auch auf dem echten PC ausf\x81hren\n"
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
     "  NO_COLOR          nicht leer: keine Farben; TERM=dumb: keine Steuerzeichen\n"
     "  LC_ALL, LANG      en...: Meldungen auf Englisch (auch LC_MESSAGES, LANGUAGE)\n"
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
     "  53  INDEX32-Register \x81" "ber eine Doppelwortgrenze\n"
     "  54  Standardausgabe nicht schreibbar\n"
     "  56  --pci: keine solche PCI-Funktion auf diesem PC\n"
     "  57  SHARED-Datei auf dem echten PC ohne --shared\n"
     "  58  --set: Register, Feld oder Wert nicht in der Datei\n"
     "  60  EXPECT-Zeile nicht erf\x81llt (jede auf der Standardfehlerausgabe)\n"
     "  61  Datei passt nicht zu diesem PC (FOR), nichts geschrieben\n"
     "  65  Fehler im Rechenausdruck\n"
     "  66  unbekannte Funktion im Rechenausdruck\n"
     "\n"
     "Beispiele:\n"
     "  regmill BOARD                 alle Register von BOARD.CFG zeigen\n"
     "  regmill BOARD /Q 51=3F        Register 51h still auf 3Fh setzen\n"
     "  regmill BOARD DAT=setup.dat   jede Zeile von setup.dat als Befehl ausf\x81hren\n",
     0},
    {Version, "regmill %1\n"
     "Copyright (C) 2026-2027 die Entwickler von regmill\n"
     "Lizenz GPLv2+: GNU GPL Version 2 oder neuer <https://gnu.org/licenses/gpl.html>.\n"
     "Dies ist freie Software: Sie d\x81rfen sie \x84ndern und weitergeben.\n"
     "Es gibt KEINE GARANTIE, soweit gesetzlich zul\x84ssig.\n", 0},
};

// Runs at compile time through the static assertion below, so a row added, dropped or moved
// without the matching change to Msg stops the build. The lookups in this file rely on it: they
// use the number of a Msg as a row index and do not compare the id again. Without this check a
// misplaced row would silently give another message's text and exit code. To add a message, put
// its enumerator and its row at the same place in both lists.
constexpr bool in_order() {
    // Compares the id stored in each row with the row's own position. With the row of
    // CheckOneFinding left out, for example, position 1 would hold CheckFindings, whose number is
    // 2, and the result is false. Swapped and doubled rows fail the same way, since at least one
    // of them then stands at a place that is not its number.
    for (std::size_t i = 0; i < std::size(kTable); ++i)
        if (static_cast<std::size_t>(kTable[i].id) != i) return false;
    // The loop can't notice rows missing at the very end, because the rows that are there still
    // match their positions. Comparing the length with Count closes that gap. It needs Count to
    // stay the last enumerator, with the others numbered from 0 without holes. Count itself gets
    // no row, so it is not a valid argument for the lookups below.
    return std::size(kTable) == static_cast<std::size_t>(Count);
}
// every Msg has its row, in the order of the enumeration
static_assert(in_order());

// Replacement texts, with the number of the Msg as the index, as in kTable. The list starts out
// empty, which means that the built-in texts are used. It owns its strings, and text_of hands out
// views into them, so replacing the list ends the life of those views. It is a plain global
// without a lock: it must not be replaced while another thread is reading a message.
std::vector<std::string> g_translations;  // set_translations

// The one place where the language of a text is decided; message and message_around both go
// through it, so they agree on the wording. The result is a view and not a copy. A view of a
// built-in text stays valid for the whole run, a view of a translation only until the next
// set_translations. The placeholders are still in the text at this point.
std::string_view text_of(Msg id) {
    // The same number serves for both lists. This is why a list of translations has to keep a slot
    // for a message it does not translate: leaving the entry out would shift the ones after it to
    // the wrong messages.
    const std::size_t i = static_cast<std::size_t>(id);
    // The length is tested first, so a list that is too short, or still empty, is never read past
    // its end. An empty string counts as not translated. With a list of three strings whose second
    // is empty, numbers 0 and 2 come from the list, while number 1 and those from 3 upwards come
    // from the table. It also follows that a translation can't silence a message by being empty.
    // Entries beyond the last Msg are simply never asked for.
    if (i < g_translations.size() && !g_translations[i].empty()) return g_translations[i];
    // The built-in texts hold umlauts as single bytes of code page 437, such as \x81 for the u
    // umlaut, and pass through here unconverted. A hex escape in C++ takes in as many hex digits
    // as follow it, so where the next letter is one of a to f the literal in the table is split,
    // as in "\x81" "bergangen". Joined up, the b and the e would become part of the escape. Before
    // an r or an l no split is needed.
    return kTable[i].text;
}

}  // namespace

// Takes over the whole list and drops the earlier one; nothing is merged. Entry i must be the text
// for the Msg with number i, in the order message_table shows, and an empty entry keeps the
// built-in text. Passing an empty vector goes back to the built-in texts altogether. Neither the
// length nor the placeholders are checked here. Views obtained from message_around before the call
// must not be used after it if they pointed into the old list, whereas strings returned by message
// are copies and stay good.
void set_translations(std::vector<std::string> texts) { g_translations = std::move(texts); }

// Builds the finished text in a single pass from left to right: %1 to %9 stand for the first to
// the ninth argument, everything else is copied. DiffFound with the arguments "a", "2" and "40"
// gives "Abweichung von a: 2 von 40 Registern". As the number and not the position picks the
// argument, a translation may reorder the placeholders, and a text may use one twice, as
// MachineNoSuchCpu does with %1. Numbers have to be turned into text by the caller.
std::string message(Msg id, std::initializer_list<std::string_view> args) {
    // This view is read until the loop ends, so the translations must not be replaced in the
    // meantime. The arguments are views too, but they need to live only as long as the call,
    // because their characters are copied into the result.
    const std::string_view text = text_of(id);
    std::string out;
    // Only a first estimate, to save reallocations: the placeholders drop out and the arguments
    // come in, so the result can be shorter or longer than the text. The string still grows by
    // itself when long arguments need more room.
    out.reserve(text.size());
    // Walks over the bytes of the text, never over those of an inserted argument. An argument that
    // itself contains "%1", a file name for instance, therefore appears as it is and is not
    // expanded a second time.
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A single byte, not a whole character. That is enough here, since the percent sign and
        // the digits are plain ASCII, and bytes above 7Fh are copied one after the other without
        // being interpreted.
        const char c = text[i];
        // Index of the argument that the next byte would choose: '1' gives 0 and '9' gives 8. A
        // byte below '1' gives a negative difference, which becomes a huge number in the unsigned
        // type: '0' gives -1 and ',' gives -5, and both end up far above 8. Letters are too large
        // as well, 'b' gives 49. For the last byte of the text there is no next one to read, so 9
        // is put in as the first value that chooses nothing. One comparison with 9 is then enough
        // for all these cases.
        const std::size_t n = i + 1 < text.size() ? static_cast<std::size_t>(text[i + 1] - '1') : 9;
        // Both conditions are needed, since n is worked out for every byte and also falls below 9
        // when an ordinary character stands before a digit. A percent sign not followed by 1 to 9
        // is ordinary text and needs no escape: the one at the end of BinEntry, the one before the
        // comma in Prompt and the "%bits" in Usage are printed unchanged. Only one digit is read,
        // so "%10" would mean the first argument followed by a 0, and a literal percent sign
        // directly before a digit from 1 to 9 can't be written.
        if (c == '%' && n < 9) {
            // A placeholder without a matching argument disappears and leaves nothing behind:
            // CheckFindings without arguments would give " Befunde". The test also keeps the
            // access inside the list, which has no checked indexing of its own. Surplus arguments
            // are ignored, so a caller that passes too few or too many is not told; the numbers in
            // the text and the order of the arguments have to be kept in step by hand.
            if (n < args.size()) out += args.begin()[n];
            // Steps over the digit, and the loop's own increment then moves past it. Without this
            // step the digit would be copied after the argument, and "%1 Befunde" with "3" would
            // become "31 Befunde". It is done even when the argument is absent, so that no stray
            // digit remains.
            ++i;
        } else {
            // Also reached by a percent sign that starts no placeholder. The byte after it is then
            // looked at in its own right in the next round, so in "%%1" the first sign is printed
            // and the second one begins a placeholder.
            out += c;
        }
    }
    // The result owns its characters and does not depend on the table, the translations or the
    // arguments any more. No line end is added; where a text has one, as Usage and Version do, it
    // stands in the text itself.
    return out;
}

// Gives the text before and after the first %1, for a caller that deals with the argument
// separately. MissingVariable, "Fehlende Variable %1 in Liste: %2", yields "Fehlende Variable "
// and " in Liste: %2": other placeholders, and any further %1, stay in the parts unfilled. Both
// parts are views into the text, with the same lifetime as the result of text_of, so copy them if
// they have to outlast a call of set_translations.
std::pair<std::string_view, std::string_view> message_around(Msg id) {
    // Goes through the same lookup as message, so the parts come from the language currently set.
    // A translation has to contain %1 as well, otherwise its whole text ends up in the first part.
    const std::string_view text = text_of(id);
    // Starts at the first percent sign; the loop below moves on to the next one until the
    // character after it is a 1. Its test for the end of the text must come before the look at
    // that character, or a percent sign in last place would read past the view. Searching on from
    // at + 1 is fine even there: a search that begins at the end finds nothing and finishes the
    // loop. Signs that belong to the text or to %2 are passed over in this way.
    std::size_t at = text.find('%');
    while (at != std::string_view::npos && (at + 1 == text.size() || text[at + 1] != '1')) at = text.find('%', at + 1);
    // Without a %1 the whole text is the first part and the second is empty. An empty second part
    // alone does not show that the placeholder is absent, because a text that ends in %1, such as
    // NumberError, gives one too.
    if (at == std::string_view::npos) return {text, {}};
    // Skips the two characters of the placeholder. The loop has made sure that the 1 is there, so
    // at + 2 is at most the length of the text, and a start exactly at the end is allowed for
    // substr and gives an empty view.
    return {text.substr(0, at), text.substr(at + 2)};
}

// The number with which a run that ends on this message reports its result, 48 for DiffFound for
// example. Several messages may share one code. Zero does not always mean success: pieces of text,
// notices and findings carry it too, and for SignalEnd the real exit status is worked out
// elsewhere, as its row says. The index is not checked, so id must be a real message and not
// Count.
uint16_t exit_code(Msg id) { return kTable[static_cast<std::size_t>(id)].code; }

// Shows the constant table itself, so the texts are the built-in ones even while translations are
// set; use message for what the user should see. Row i belongs to the Msg with number i, which
// makes this the order to follow when preparing a list for set_translations. The table lives as
// long as the program, so the span can be kept, and it gives read access only.
std::span<const Message> message_table() { return kTable; }
