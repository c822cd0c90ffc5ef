// The checker: each kind of fault in a small file, and files that must check clean.
#include <gtest/gtest.h>

#include "harness.h"
#include "interp/checker.h"
#include "interp/reader.h"
#include "state/state.h"

namespace {

// The findings of a file as "LINE: text".
std::vector<std::string> check(const std::string& name, const std::string& text) {
    // The file is written to the temporary folder first, because check_description takes a path,
    // not text. The line number goes into the result but the file name does not, so a test with
    // findings in several files has to use the Finding objects themselves.
    std::vector<std::string> r;
    for (const Finding& f : check_description(write_file(name, text))) {
        std::string t = f.text;  // a place named in the text without the folder
        // The folder differs from one machine to the next, so it is cut out and an expected text
        // can say just "fault19.CFG:3". The extra 1 takes the slash as well. Only the first
        // occurrence in a text is removed.
        if (const std::size_t p = t.find(temp_dir() + "/"); p != std::string::npos) t.erase(p, temp_dir().size() + 1);
        r.push_back(std::to_string(f.line) + ": " + t);
    }
    return r;
}

}  // namespace

// Guards against false alarms: a single finding in one of these files fails the test.
TEST(Checker, CleanFilesGiveNothing) {
    // In the entry with the division, the pattern of 22 zeros and ten X takes every value below
    // 1024. The ELSE therefore sees X of at least 1024, where X>10 (a shift right by ten bits,
    // done before the division) gives 1 or more. Without that case X>10 could be 0, and the file
    // would no longer be clean.
    const char* const files[] = {
        "MODE INDEX\nINDEXPORT 22\nDATENPORT 23\nINDEX 50\nBIT 7 ;0/1 x\nBIT 6-5\n00 = a\n01 = b\nELSE c ^DEZ(X+1)\n",
        "INDEX16 60\nBIT 15-08\nX = any value\nBIT 07-00\n$XX = hex\n$ = all\n",                      // catch-alls
        "MACRO A=50:==1XXXXXXX\nMACRO B=A,0,51:XXXX1XXX,WBINVD,CDNW 10\n*IF A *AND B\nINDEX 50\nBIT 3-0\n*ELSE\nINDEX 50\nBIT 3-0\n*ENDIF\n",
        "MACRO M=50:XXXX1XXX\\\n,51:XXXXXXX1\nLET R=55\nMACRO S=#1:XXXX1XXX,#5#:X\n",                      // continuation, fillable variables
        "MODE RDMSR\nINDEX 1B:7\nBIT 0\nCR0\nBIT 31\nBIT 30-29\n11 = off\nEXIT bye\n",
        "; comment\n;; silent\nWRITELN x\nWRITE y\nNAME n\nCACHESIZE 512\nBASEADR 80000000\nmode index32\n",
        // memory registers aligned to their width; a division by a part of the field that the case
        // before the ELSE keeps from zero
        "MODE MEM\nBASEADR 00000010FED00000\nINDEX32 F4\nBIT 31-00\n0000000000000000000000XXXXXXXXXX = too small\n"
        "ELSE ^DEZ(976562500/X>10) kHz\nINDEX16 02\nINDEX 03\n",
        "MODE MEM\nBASEADR BAR5\nINDEX32 10\nBASEADR $FEC00000\nINDEX32 10\n",
    };
    int n = 0;
    // Comparing with an empty list rather than testing for emptiness makes a failure print the
    // unexpected findings, followed by the text of the file.
    for (const char* f : files) EXPECT_EQ(check("clean" + std::to_string(++n) + ".CFG", f), std::vector<std::string>{}) << f;
}

// Each file holds one fault and must give one finding and no more, so a fault that sets off a
// second message further down also fails here. In the division cases, 100/X>3 with the pattern 11
// has X = 3, and 3 shifted right by 3 is 0. For memory registers the sum of base and offset
// counts: FED00001 + 00 is odd, and FFFFFFFFFFFFFFFC + 4 passes 64 bits. With BAR1 the base is not
// in the file, and offset 06 alone already breaks the 4-byte alignment.
TEST(Checker, EachFaultOneLine) {
    struct Case {
        const char* file;
        // The German text is in code page 437: \x81 is ü, \x84 is ä and \xE1 is ß. A literal is
        // split after such an escape where the next letter is a hex digit, as in "\x81"
        // "bergangen", since the compiler would otherwise read the b and e as part of the number.
        const char* finding;
    } cases[] = {
        {"INDX 11\n", "1: unbekanntes Schl\x81sselwort INDX (gemeint: INDEX?), die Zeile wird \x81" "bergangen"},
        {"MODE DIRCT\n", "1: unbekannter MODE-Wert DIRCT (gemeint: DIRECT?), der Modus bleibt"},
        {"*ENDIFF\n", "1: unbekanntes Schl\x81sselwort *ENDIFF (gemeint: *ENDIF?) beendet den Lauf (Falsche Kondition)"},
        {"INDEX 50\nBIT 3-6\n", "2: Bitauswahl \"3-6\": Bereich verkehrt herum, gew\x84hlt wird nur Bit 3"},
        {"INDEX16 50\nBIT 16\n", "2: Bitauswahl \"16\": Bit 16 jenseits der Registerbreite von 16 Bit"},
        {"INDEX 50\nBIT 3-2\n1 = one digit\n", "3: Wertmuster 1 hat 1 Stellen, das Bitfeld 2"},
        {"INDEX 50\nBIT 3-2\n1Y = never\n", "3: Wertmuster 1Y enth\x84lt andere Zeichen als 0, 1 und X und passt nie"},
        {"INDEX 50\nBIT 3-0\nBIT 0\n", "3: Bitfeld \"0\" \x81" "berlappt ein fr\x81heres Feld des Registers"},
        {"INDEX 1/2/3/4/5\n", "1: mehr als vier Indizes (5), die \x81" "brigen werden nicht gelesen"},
        {"MODE RDMSR\nINDEX 10:8\n", "2: Bytenummer 8 \x81" "ber 7 im Modus RDMSR: ein MSR hat die Bytes 0 bis 7"},
        {"INDEXPORT 2X\n", "1: ung\x81ltige Zahl \"2X\" beendet den Lauf"},
        {"CACHESIZE 1F\n", "1: ung\x81ltige Zahl \"1F\" beendet den Lauf"},
        {"INDEX\n", "1: ung\x81ltige Zahl \"\" in der Indexzeile beendet den Lauf"},
        {"INDEX 50\nBIT 7 5\n", "2: Bitauswahl \"7 5\": ung\x81ltige Bitnummer \" \" beendet den Lauf"},
        {"INDEX 50\nBIT 3-0\n$G = x\n", "3: Wertmuster $G: \"G\" ist keine Hexziffer, beendet den Lauf"},
        {"MACRO A=0G:XXXXXXXX\n", "1: ung\x81ltige Zahl in der Anweisung 0G:XXXXXXXX beendet den Lauf"},
        {"MACRO A=50:$XG\n", "1: Hexmaske der Anweisung 50:$XG: \"G\" ist keine Hexziffer, beendet den Lauf"},
        {"MACRO A=50:==1XXXXXXX\n*IF A\n", "2: *IF ohne *ENDIF"},
        {"*IF A\n*ENDIF\nMACRO A=0\n", "1: Macro A wird aufgerufen, ist aber erst danach definiert (fault19.CFG:3): der Aufruf beendet den Lauf (Code 11)"},
        {"MACRO B=50:X,B\n", "1: Macro-Aufrufe ohne Ende oder tiefer als 64 verschachtelt (B): beendet den Lauf (Code 11)"},
        {"LET R=53\nMACRO R=50:X\n", "1: LET R hei\xE1t wie ein Macro: ein Befehl R endet an dieser Zeile (Code 11)"},
        {"MACRO A=50:==1XXXXXXX\n*IF A\nMACRO B=0\n*ENDIF\n*IF B\n*ENDIF\n", "5: Macro B ist nur in einem Block definiert (fault22.CFG:3): wird der Block nicht genommen, beendet diese Zeile den Lauf (Code 11)"},
        {"*ELSE\n", "1: *ELSE ohne *IF: alle folgenden Zeilen werden \x81" "bergangen"},
        {"*INCLUDE NOWHERE\n", "1: *INCLUDE-Datei NOWHERE.CFG nicht gefunden"},
        {"MACRO A=B\n", "1: Macro B wird aufgerufen, ist aber nirgends definiert"},
        {"*IF NONE\n*ENDIF\n", "1: Macro NONE wird aufgerufen, ist aber nirgends definiert"},
        {"MACRO A=#0:X\n", "1: Variable #0 in #0:X: keine Liste eines Befehls kann sie f\x81llen"},
        {"MACRO A=#6:X\n", "1: Variable #6 in #6:X: keine Liste eines Befehls kann sie f\x81llen"},
        {"MACRO A=#X\n", "1: \"#\" ohne Ziffer in #X beendet den Lauf (Code 20)"},
        {"MACRO A=CDNW1\n", "1: CDNW ohne zwei Ziffern beendet den Lauf: CDNW1"},
        {"MACRO A\n", "1: Definition ohne '=' beendet den Lauf: A"},
        {"MACRO A=\n*IF A *AND\n*ENDIF\n", "2: leerer Eintrag in der Bedingung beendet den Lauf (Code 11)"},
        {"MACRO A=\n*IF A *XOR A\n*ENDIF\n", "2: unbekannte Verkn\x81pfung *XOR (gemeint: *OR?) beendet den Lauf"},
        {"INDEX 50\nBIT 1-0\n11 = ^DEZ(X<<1)\n", "3: Fehler im Rechenausdruck beendet den Lauf (Code 65): ^DEZ(X<<1)"},
        {"ELSE ^BIN(X)\n", "1: unbekannte Funktion ^BIN beendet den Lauf (Code 66): ^BIN(X)"},
        {"WRITELN a\tb\x01\n", "1: Bin\x84rzeichen 01h in der Zeile"},
        {"INDEX8 50\n", "1: INDEX8 ist kein Schl\x81sselwort der Sprache, gelesen als INDEX (8 Bit)"},
        {"INDEX 50\nBIT 1-0\n11 = ^DEZ(100/X>3)\n", "3: Fehler im Rechenausdruck beendet den Lauf (Code 65): ^DEZ(100/X>3)"},
        {"MODE MEM\nBASEADR FED00000\nINDEX32 02\n",
         "3: Speicherregister 02h: 32 Bit breit, aber nicht auf 4 Bytes ausgerichtet, der Lauf endet (Exit 51)"},
        {"MODE MEM\nBASEADR FED00001\nINDEX16 00\n",
         "3: Speicherregister 00h: 16 Bit breit, aber nicht auf 2 Bytes ausgerichtet, der Lauf endet (Exit 51)"},
        {"MODE MEM\nBASEADR BAR1\nINDEX32 06\n",
         "3: Speicherregister 06h: 32 Bit breit, aber nicht auf 4 Bytes ausgerichtet, der Lauf endet (Exit 51)"},
        {"MODE MEM\nBASEADR FFFFFFFFFFFFFFFC\nINDEX32 04\n", "3: Speicherregister jenseits von 64 Bit, der Lauf endet (Exit 51)"},
        {"MODE MEM\nBASEADR BAR6\n", "2: BASEADR BAR6: es gibt nur BAR0 bis BAR5, der Lauf endet (Exit 51)"},
        {"MODE MEM\nBASEADR 1FED000000000000G\n",
         "2: ung\x81ltige Adresse \"1FED000000000000G\" (bis 64 Bit hexadezimal oder BAR0 bis BAR5) beendet den Lauf"},
        // an ELSE with no case before it meets X = 0, and a run ends there
        {"INDEX 50\nBIT 7-0\nELSE ^DEZ(100/X>2) kHz\n", "3: Fehler im Rechenausdruck beendet den Lauf (Code 65): ^DEZ(100/X>2) kHz"},
    };
    // The counter names the files, and two expected texts contain such a name: fault19.CFG and
    // fault22.CFG are the 19th and 22nd cases. A new case put in before them shifts the numbers
    // and breaks those texts, so add new ones at the end.
    int n = 0;
    for (const Case& c : cases)
        EXPECT_EQ(check("fault" + std::to_string(++n) + ".CFG", c.file), std::vector<std::string>{c.finding}) << c.file;
}

TEST(Checker, LongLinesIncludesAndTheirLineNumbers) {
    write_file("INNER.CFG", "NAME inner\nBTI 3\n");
    // The include is named without its extension; the finding below shows .CFG added. The second
    // line is 8 characters for "WRITELN " plus 250, which makes the 258 of the message.
    const std::string outer = "*INCLUDE " + temp_dir() + "/INNER\nWRITELN " + std::string(250, 'x') + "\n";
    const std::vector<Finding> f = check_description(write_file("OUTER.CFG", outer));
    // in the order they are found: the include where it stands
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].file, temp_dir() + "/INNER.CFG");
    EXPECT_EQ(f[0].line, 2);
    EXPECT_EQ(f[1].line, 2);
    EXPECT_EQ(f[1].text, "Zeile l\x84nger als 255 Zeichen (258), der Rest wird nicht gelesen");
    // a file that includes itself is reported once, not read for ever
    const std::vector<Finding> self = check_description(write_file("SELF.CFG", "*INCLUDE " + temp_dir() + "/SELF\n"));
    ASSERT_EQ(self.size(), 1u);
    EXPECT_NE(self[0].text.find("schlie\xE1t sich selbst ein"), std::string::npos);
    // two files that include each other: a run ends at whichever include line
    // opens one file too many, so both lines are named
    write_file("PING.CFG", "NAME ping\n*INCLUDE " + temp_dir() + "/PONG\n");
    write_file("PONG.CFG", "*INCLUDE " + temp_dir() + "/PING\n");
    std::vector<std::string> places;
    // The file has to be part of each place here, because the findings lie in different files.
    for (const Finding& c : check_description(temp_dir() + "/PING.CFG")) places.push_back(c.file + ":" + std::to_string(c.line));
    EXPECT_EQ(places, (std::vector<std::string>{temp_dir() + "/PING.CFG:2", temp_dir() + "/PONG.CFG:1"}));
    // a file of the circle that includes another first: the run ends at that first include
    write_file("EMPTY.CFG", "");
    write_file("LOOP.CFG", "*INCLUDE " + temp_dir() + "/EMPTY\n*INCLUDE " + temp_dir() + "/LOOP\n");
    places.clear();
    for (const Finding& c : check_description(temp_dir() + "/LOOP.CFG")) places.push_back(c.file + ":" + std::to_string(c.line));
    EXPECT_EQ(places, (std::vector<std::string>{temp_dir() + "/LOOP.CFG:1", temp_dir() + "/LOOP.CFG:2"}));
}

// The scan gives one entry for each index line, with the mode, ports and base set by the lines
// above it. It does not evaluate conditions: the INDEX32 line inside the *IF is listed although X
// is defined nowhere.
TEST(Checker, IndexLinesWithTheAccessInForce) {
    const std::vector<RegisterAccess> l = scan_index_lines(write_file(
        "SCAN.CFG", "INDEXPORT 22\nDATENPORT 23\nINDEX 50/51\n*IF X\nMODE INDEX32\nBASEADR 80000000\nINDEX32 04\n*ENDIF\nMODE RDMSR\nINDEX 1B:1\n"));
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].mode, Indexmode);
    EXPECT_EQ(l[0].index_io_port, 0x22);
    EXPECT_EQ(l[0].data_io_port, 0x23);
    // 50/51 is one register line made of two indexes, so it stays a single entry.
    EXPECT_EQ(l[0].parts, 2);
    EXPECT_EQ(l[1].mode, INDEX32mode);
    // The base is compared as a signed 32-bit number, so 80000000 hex is negative here and the
    // expected value needs the cast.
    EXPECT_EQ(l[1].base, static_cast<int32_t>(0x80000000));
    EXPECT_EQ(l[1].width, 32);
    EXPECT_EQ(l[2].mode, RDMSR);
    EXPECT_EQ(l[2].index, 0x1B);
    // The number after the colon in 1B:1 picks a byte of the MSR and is kept apart from the index.
    EXPECT_EQ(l[2].line_byte, 1);
}

// A file the run has read is checked and scanned as it was read, though it
// changes on disk since; one it has not read is read as it is now.
TEST(Checker, ReadsTheRunsCopyOfAFile) {
    Harness h;
    const std::string kept = write_file("KEPT.CFG", "INDX 11\nMACRO A=50:XXXXXXX1\n");
    // Has to come before the file is overwritten, as this is what makes the first version the
    // run's copy.
    read_ahead(kept);
    // The new version has no fault and defines B instead of A, so both checks below can tell which
    // version was used.
    write_file("KEPT.CFG", "INDEX 11\nMACRO B=50:XXXXXXX1\n");
    const std::vector<Finding> found = check_description(kept);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].line, 1);
    // The macro scan must use the same copy as the checker: A comes from the version read ahead, B
    // exists only on disk.
    const std::set<std::string> macros = scan_description(kept).macros;
    EXPECT_TRUE(macros.count("A") == 1 && macros.count("B") == 0);
    const std::string other = write_file("OTHER.CFG", "INDX 11\n");
    // Overwritten before anything has read it, so the misspelt INDX must not turn up in the check.
    write_file("OTHER.CFG", "INDEX 11\n");
    EXPECT_EQ(check_description(other).size(), 0u);
}
