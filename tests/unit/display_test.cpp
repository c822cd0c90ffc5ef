/*
 * Runs short register descriptions against a simulated 486 and compares the console text: field
 * values, meanings, colours and wrapping. For the listings, show() writes a description to a file,
 * interprets it once and returns the output. The Harness constructor resets the global g, so a
 * test sets its flags after constructing it and before the run. The selector and wrapping tests
 * call their function directly with g.reg_width set by hand.
 */
#include "harness.h"

#include "display/bitdisplay.h"
#include "interp/reader.h"

namespace {

const char* kHead = "MODE INDEX\nINDEXPORT 22\nDATENPORT 23\n";

// One SHOW pass over the text, output redirected; returns what it wrote.
std::string show(Harness& h, const std::string& cfg) {
    std::string path = write_file("SHOW.CFG", std::string(kHead) + cfg);
    g.conditionstack[0] = true;
    g.output_redirected = true;  // no prompt
    interpretCFG({.kind = cShowall}, path);
    return h.output();
}

// 2Ah is 0010 1010, which the expected texts rest on: bits 6-5 read 01, bit 7 reads 0, bit 3 reads
// 1 and bits 3-0 read 1010.
const char* kMachine = R"(
[cpu]
generation = 486
[[indexed]]
registers = { "4E" = 0x2A }
)";

}  // namespace

TEST(BitDisplay, ShowallListsEveryMeaningAndPrefixesElse) {
    Harness h(kMachine);
    g.showall = true;
    EXPECT_EQ(show(h, "INDEX 4E\nBIT 6-5 ; mode\n00 = zero\n01 = one\nELSE other\nBIT 7 ;0/1 L2\nINDEX 4E\n"),
              "\n\n\n" + std::string(79, '*') + "\nINDEX=4Eh      2A;"
              "\n4Eh        6-5    01; mode: zero: one:  ELSE other"
              "\n4Eh          7     0;0/1 L2: disabled/: enabled\n\n");
}

TEST(BitDisplay, HighlightingFollowsTheMatch) {
    // Console built with colours and not redirected; show() later sets only g.output_redirected,
    // so the escape sequences still reach the output.
    Harness h(kMachine, false, true);
    g.showall = true;
    std::string out = show(h, "INDEX 4E\nBIT 6-5 ;\n11 = three\nELSE other\nBIT 3 ;0/1 x\n");
    const std::string red = "\x1b[0;31m", white = "\x1b[0m";  // white: the terminal's own
    EXPECT_NE(out.find(": three: " + red + " ELSE other" + white), std::string::npos) << out;
    EXPECT_NE(out.find(": disabled/: " + red + "enabled" + white), std::string::npos) << out;
}

TEST(BitDisplay, PatternModeShowsTheSelectionAsBits) {
    Harness h(kMachine);
    g.Rangemode = false;
    // The value packs just the selected bits: 75 picks bits 7 and 5, which are 0 and 1 and show as
    // 01.
    EXPECT_EQ(show(h, "INDEX 4E\nBIT 6-5 ; mode\nBIT 75 ;\nINDEX 4E\n"),
              "\n\n\n" + std::string(79, '*') + "\nINDEX=4Eh      2A;"
              "\n4Eh 01100000:   01; mode"
              "\n4Eh 10100000:   01;\n\n");
}

TEST(BitDisplay, CasesOfOneField) {
    struct Case { const char* lines; const char* meanings; };
    // Bits 6-5 make X 1, so X<4 gives 10h; bits 3-0 make X 10, so X*16 gives 160. Several patterns
    // may match one value, and their texts then follow in file order.
    const Case cases[] = {
        {"BIT 6-5 ;\n0 = upper bit 0\n01 = both\nELSE none", ": upper bit 0: both"},  // two match, ELSE quiet
        {"BIT 6-5 ;\n$X = x\n$3 = three", ""},                                          // $X is four bits, too long
        {"BIT 3-0 ;\n$X = any\n$A = ten\n$ = bare", ": any: ten: bare"},
        {"BIT 6-5 ;0/1 wide field", ": enabled"},
        {"BIT 6-5 ;1/0 wide field", ": enabled"},
        {"BIT 5 ;1/0 inverted", ": disabled"},
        {"BIT 6-5 ;\n11 = no\nELSE ^HEX(X<4) shifted", ": $10 shifted"},
        {"BIT 3-0 ;\nXXXX = L2 ^DEZ(X*16) KB ^DEZ(X)", ": L2 160 KB 10"},
    };
    for (const Case& c : cases) {
        Harness h(kMachine);
        std::string out = show(h, std::string("INDEX 4E\n") + c.lines + "\nINDEX 4E\n");
        // The search starts at the field's own line, because the register header above it ends in
        // a semicolon too.
        std::size_t semi = out.find(';', out.find("\n4Eh"));
        std::size_t end = out.find('\n', semi);
        std::string line = out.substr(semi, end - semi);
        std::size_t colon = line.find(": ");
        EXPECT_EQ(colon == std::string::npos ? "" : line.substr(colon), c.meanings) << c.lines;
    }
}

TEST(BitDisplay, BitPatternSelectors) {
    struct Case { const char* sel; uint8_t width; int32_t mask; };
    // Under an 8-bit register each digit is a bit number, so 15 is bits 1 and 5, 02h + 20h = 22h;
    // under a 16-bit one it is bit 15 alone. The upward range 5-7 yields only bit 5.
    const Case cases[] = {
        {"75", 8, 0xA0}, {"7-5", 8, 0xE0}, {"7..5", 8, 0xE0}, {"5-7", 8, 0x20}, {"7,5", 8, 0xA0},
        {"15-08", 16, 0xFF00}, {"15-8", 16, 0xFF00}, {"1514", 16, 0xC000}, {"31", 32, INT32_MIN},
        {" =3 ", 8, 0x08},
        // the same text under registers of both widths, again and again: read alike each time
        {"15", 8, 0x22}, {"15", 16, 0x8000}, {"15", 8, 0x22}, {"15", 16, 0x8000}, {" 15", 8, 0x22},
    };
    for (const Case& c : cases) {
        Harness h;
        g.reg_width = c.width;
        EXPECT_EQ(bit_pattern_selector(c.sel, g.reg_width), c.mask) << c.sel;
    }
}

TEST(BitDisplay, BadSelectorsEndTheProgram) {
    struct Case { const char* sel; uint8_t width; int code; const char* msg; };
    const Case cases[] = {
        {"7 5", 8, 1, "\n ####: Fehler bei Zahleingabe\n"},
        {"1,", 16, 1, "\n1, ####: Fehler bei Zahleingabe\n"},
        {"7-", 8, 1, "\n- ####: Fehler bei Zahleingabe\n"},
        {"9", 8, -1, ""},
        {"32", 32, 7, "\nFehler in: BIT 32\n"},
    };
    for (const Case& c : cases) {
        Harness h;
        g.reg_width = c.width;
        // The message for code 7 quotes this line, so it is filled before the call.
        g.line_text = "BIT 32";
        EXPECT_EQ(exit_code([&] { bit_pattern_selector(c.sel, g.reg_width); }), c.code) << c.sel;
        EXPECT_EQ(h.output(), c.msg) << c.sel;
    }
}

TEST(BitDisplay, WriteValueTextWrapsBeforeColumn80WithTheRegisterIndent) {
    struct Case { uint8_t width; std::size_t indent; };
    // The indent is 12 plus the register width for 8, 16, 24 and 32 bits, as in 12 + 16 = 28;
    // width 12 gets none.
    for (const Case& c : {Case{8, 20}, Case{16, 28}, Case{24, 36}, Case{32, 44}, Case{12, 0}}) {
        Harness h;
        g.reg_width = c.width;
        con().write(std::string(60, '-'));
        write_value_text(std::string(17, 'w'), false);  // column 63 after ": ", 63 + 17 = 80: the next line
        EXPECT_EQ(h.output(), std::string(60, '-') + ": \n" + std::string(c.indent, ' ') + std::string(17, 'w'));
    }
    Harness h;
    g.reg_width = 8;
    con().write(std::string(60, '-'));
    // 60 dashes, two characters for ": " and 16 letters make 78, which still fits.
    write_value_text(std::string(16, 'w'), false);
    write_value_text("\\forced", false);
    EXPECT_EQ(h.output(), std::string(60, '-') + ": " + std::string(16, 'w') + ": \n" + std::string(20, ' ') + "forced");
}

TEST(BitDisplay, Cr0FieldsInVirtualModeShowNothingOfTheirOwnNorOfAnother) {
    Harness h("[cpu]\ngeneration = 486\nvirtual = true\n[[indexed]]\nregisters = { \"4E\" = 0x2A }\n");
    // 01 is what bits 6-5 of 4Eh read, so a value left over from that field would match the line
    // under CR0 and show up in the output.
    std::string out = show(h, "INDEX 4E\nBIT 6-5 ;\nCR0\nBIT 0 ;0/1 PE\n01 = another field's value\nELSE nor this\n");
    EXPECT_EQ(out.substr(out.find("\nCR0")), "\nCR0 skipped im Virtuellen Modus\n");
}

TEST(BitDisplay, AShowOneCommandAfterAJumpToCr0FindsItsRegister) {
    Harness h(kMachine);
    g.wanted_mode = CR0reg;  // left by key I with CR0 in an earlier command
    run_command(std::string(kHead) + "INDEX 4E ; the one\nBIT 0\nINDEX 4F\n", "4E");
    EXPECT_NE(h.output().find("INDEX=4Eh      2A; the one"), std::string::npos);
}
