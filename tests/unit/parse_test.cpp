/*
 * Feeds tables of text to the readers of numbers, bit masks, expected digits and machine filters.
 * The number readers return the value and leave the text after a colon in shared state, which
 * number_rest() hands out. They report bad input by ending the program, with code 1 for a
 * malformed number and 7 for a bit beyond the register, so those tests run inside a Harness.
 * read_expect and read_for return a result with an ok flag instead, and their values then go to
 * the matching functions.
 */
#include "harness.h"

#include "display/bitdisplay.h"
#include "grammar/grammar.h"
#include "regs/parse.h"

TEST(Parse, StrToNumberReadsNumbersAndSplitsTheColonPart) {
    struct Case { const char* in; int32_t v; const char* rest; };
    // Decimal unless a leading $ or a trailing h marks hex. Eight hex digits fill the whole
    // int32_t, so FFFFFFFFh is -1, and leading zeros do not count toward that limit.
    const Case cases[] = {
        {"12", 12, ""}, {"$1F", 31, ""}, {"1Fh", 31, ""}, {"1FH", 31, ""}, {"-5", -5, ""},
        {"0FFFFFFFFh", -1, ""}, {"12:XXXX", 12, "XXXX"}, {"-2147483648", INT32_MIN, ""},
        {"$0000000001", 1, ""}, {" 7 ", 7, ""},
        // the longest numbers of the short path and the first beyond it
        {"999999999", 999999999, ""}, {"1234567890", 1234567890, ""}, {"FFFFFFFFh", -1, ""},
        {"0FFFFFFFFH", -1, ""},
    };
    for (const Case& c : cases) {
        Harness h;
        // Seeds the shared rest with a known text, so a row with an empty rest proves that a
        // number without a colon clears it.
        gethex("1:stale");
        ASSERT_EQ(number_rest().str(), "stale");
        EXPECT_EQ(str_to_number(c.in), c.v) << c.in;
        EXPECT_EQ(number_rest().str(), c.rest) << c.in;
    }
}

TEST(Parse, GethexIsHexadecimalByDefault) {
    struct Case { const char* in; int32_t v; const char* rest; };
    // The same digits as in the decimal reader now mean hex: 10 is 16 with or without the $ or h.
    // A leading = is skipped.
    const Case cases[] = {
        {"10", 16, ""}, {"$10", 16, ""}, {"10h", 16, ""}, {"3A:XXXX1XXX", 0x3A, "XXXX1XXX"},
        {"3AH:XX", 0x3A, "XX"}, {"=1F", 31, ""}, {"1B:2", 0x1B, "2"}, {"FFFFFFFF", -1, ""},
        {"0a", 10, ""}, {"000000010", 16, ""},
    };
    for (const Case& c : cases) {
        Harness h;
        gethex("1:stale");
        ASSERT_EQ(number_rest().str(), "stale");
        EXPECT_EQ(gethex(c.in), c.v) << c.in;
        EXPECT_EQ(number_rest().str(), c.rest) << c.in;
    }
}

TEST(Parse, BadNumbersEndWithCode1AndTheTextRead) {
    struct Case { const char* in; bool hex; const char* text; };
    // The message shows hex input with a $ in front, even where the input had a trailing h:
    // 123456789h is reported as $123456789. 3Ah:XX fails here, although 3AH:XX and 10h are read in
    // the table above.
    const Case cases[] = {
        {"2147483648", false, "2147483648"}, {"$123456789", false, "$123456789"}, {"1G", false, "1G"},
        {"", false, ""}, {"3Ah:XX", true, "$3Ah"}, {"-1", true, "$-1"}, {"", true, "$"},
        {"100000000", true, "$100000000"}, {"123456789h", false, "$123456789"},
    };
    for (const Case& c : cases) {
        Harness h;
        EXPECT_EQ(exit_code([&] { c.hex ? gethex(c.in) : str_to_number(c.in); }), 1) << c.in;
        EXPECT_EQ(h.output(), std::string("\n") + c.text + " ####: Fehler bei Zahleingabe\n") << c.in;
    }
}

TEST(Parse, SelectedBitsUpTo31) {
    Harness h;
    // A width of 32 allows bits 0 to 31. Bit 31 alone is 80000000h, which is INT32_MIN as a signed
    // value.
    g.reg_width = 32;
    EXPECT_EQ(bit_pattern_selector("31", g.reg_width), INT32_MIN);
    // The message quotes this line rather than the selector that was passed in.
    g.line_text = "BIT 32 ; the line";
    EXPECT_EQ(exit_code([&] { bit_pattern_selector("32", g.reg_width); }), 7);
    EXPECT_EQ(h.output(), "\nFehler in: BIT 32 ; the line\n");
}

TEST(Parse, InterpretBitStrMasksAndWidth) {
    struct Case { const char* in; int32_t andm, orm; uint8_t width; const char* out; };
    // andm has a 1 for each X, a bit to keep, and orm a 1 for each 1 to set; a 0 digit is clear in
    // both. XXXX1XX0 has X at bits 7-4, 2 and 1, giving F6h, and a 1 at bit 3, giving 08h. In XXXX
    // XXXX the blank takes no mask bit, yet the width comes out as 16.
    const Case cases[] = {
        {"XXXX1XX0", 0xF6, 0x08, 8, "XXXX1XX0"},
        {"%1010", 0, 0x0A, 8, "1010"},
        {"$X3", 0xF0, 0x03, 8, "XXXX0011"},
        {"$XXX1", 0xFFF0, 0x01, 16, "XXXXXXXXXXXX0001"},
        {"XXXX XXXX", 0xFF, 0, 16, "XXXX XXXX"},
        {"", 0, 0, 8, ""},
        {"%$F", 0, 0x0F, 8, "1111"},
        {"==XXXX1XXX", static_cast<int32_t>(0xF7), 0x08, 8, "XXXX1XXX"},
        {"$", 0, 0, 8, ""},
        // more than 32 characters: only the last 32 count
        {"1XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", -1, 0, 32, "1XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX"},
    };
    for (const Case& c : cases) {
        Harness h;
        std::string m = c.in;
        // Start values that no row expects, so a row of zeros passes only if the call wrote all
        // the results.
        int32_t a = -7, o = -7;
        uint8_t w = 0;
        // The text is rewritten in place: prefixes go and hex digits become four bit digits each,
        // so $X3 turns into XXXX0011.
        interpretBitStr(m, a, o, w);
        EXPECT_EQ(a, c.andm) << c.in;
        EXPECT_EQ(o, c.orm) << c.in;
        EXPECT_EQ(w, c.width) << c.in;
        EXPECT_EQ(m, c.out) << c.in;
    }
}

TEST(Parse, HexMaskWithANonDigitEndsWithCode1) {
    Harness h;
    std::string m = "$G";
    int32_t a, o;
    uint8_t w;
    // Hex digits of a mask fail the same way as a number does, with code 1 and the text read in
    // the message.
    EXPECT_EQ(exit_code([&] { interpretBitStr(m, a, o, w); }), 1);
    EXPECT_EQ(h.output(), "\n$G ####: Fehler bei Zahleingabe\n");
}

TEST(Parse, ExpectValuesMeetDigitsOfTheirLengthOnly) {
    struct Case { const char* line; bool hex; const char* digits; bool ok, met; };
    // Commas separate alternatives, and meeting one is enough: 01 misses 10 but meets 0X. An X
    // accepts either digit, blanks are ignored, and the lengths must be equal, so a value is never
    // padded to fit the field.
    const Case cases[] = {
        {"1", false, "1", true, true},          {"1", false, "0", true, false},
        {"10,0X", false, "01", true, true},     {"10, 0x", false, "00", true, true},
        {"X1X", false, "011", true, true},      {"X1X", false, "001", true, false},
        {"1", false, "11", true, false},        // shorter than the field: never met
        {"0X1", false, "01", true, false},      // longer
        {"2", false, "0", false, false},        // a hex digit where bits are read
        {"2X", true, "2A", true, true},         {"2a", true, "2A", true, true},
        {"2X", true, "3A", true, false},        {"X1Q", true, "010", false, false},
        {"", false, "0", false, false},         {"1,", false, "1", false, true},  // an empty value is bad, the other still meets
    };
    for (const Case& c : cases) {
        const ExpectRead r = read_expect(c.line, c.hex);
        EXPECT_EQ(r.ok, c.ok) << c.line;
        // Checked even when the line was refused, since the readable values of such a line are
        // still in the list.
        EXPECT_EQ(expect_met(c.digits, r.values), c.met) << c.line << " on " << c.digits;
    }
}

TEST(Parse, ForLinesFitByVendorAndDeviceWithWildcards) {
    struct Case { const char* line; bool ok; uint16_t vendor, device; bool fits; };
    // In the device part an X stands for one hex digit and * for the whole ID. 1C4X and 1C5X
    // together cover 1C40h to 1C5Fh, so 1C5Fh fits and 1C60h does not. Each pair of a list names
    // its vendor again.
    const Case cases[] = {
        {"PCI 8086:1E22", true, 0x8086, 0x1E22, true},   {"PCI 8086:1E22", true, 0x8086, 0x1E23, false},
        {"pci 8086:*", true, 0x8086, 0xA324, true},      {"PCI 8086:*", true, 0x1022, 0xA324, false},
        {"PCI 8086:1C4X, 8086:1c5x", true, 0x8086, 0x1C5F, true},
        {"PCI 8086:1C4X,8086:1C5X", true, 0x8086, 0x1C60, false},
        {"PCI 80X6:1234", false, 0x8086, 0x1234, false},  // no wildcard in the vendor
        {"PCI 8086", false, 0x8086, 0, false},           {"CPU GenuineIntel", true, 0, 0, false},  // a CPU line: no IDs
        {"PCI 8086:12345", false, 0x8086, 0x1234, false},
    };
    for (const Case& c : cases) {
        const ForRead r = read_for(c.line);
        EXPECT_EQ(r.ok, c.ok) << c.line;
        // The IDs are compared just for accepted lines; the last columns of a refused row are
        // fillers.
        if (r.ok) {
            EXPECT_EQ(for_fits(r.ids, c.vendor, c.device), c.fits) << c.line;
        }
    }
}

TEST(Parse, ForCpuLinesFitByVendorAndFamily) {
    struct Case { const char* line; bool ok; const char* vendor; uint32_t family; bool fits; };
    // The vendor is compared without regard to case. Families are hex numbers, so 17 means 17h;
    // three digits pass and four are refused. Without a list every family of the vendor fits, as 6
    // and Fh do here.
    const Case cases[] = {
        {"CPU GenuineIntel", true, "GenuineIntel", 6, true},        {"cpu genuineintel", true, "GenuineIntel", 0xF, true},
        {"CPU GenuineIntel", true, "AuthenticAMD", 6, false},       {"CPU GenuineIntel", true, "", 6, false},  // unknown: fits none
        {"CPU AuthenticAMD 17,19", true, "AuthenticAMD", 0x19, true}, {"CPU AuthenticAMD 17, 19", true, "AuthenticAMD", 0x17, true},
        {"CPU AuthenticAMD 17,19", true, "AuthenticAMD", 0x18, false},  // Hygon's family, not listed
        {"CPU AuthenticAMD 10E", true, "AuthenticAMD", 0x10E, true},
        {"CPU Intel", false, "", 0, false},                         // not CPUID's twelve characters
        {"CPU AuthenticAMD 1XY", false, "", 0, false},              {"CPU AuthenticAMD 1000", false, "", 0, false},
        {"CPU AuthenticAMD 17,", false, "", 0, false},              {"CPU", false, "", 0, false},
        {"CPU Genuine-Intel", false, "", 0, false},
    };
    for (const Case& c : cases) {
        const ForRead r = read_for(c.line);
        EXPECT_EQ(r.ok, c.ok) << c.line;
        // A refused line must still be marked as a CPU line. The bare word CPU is exempt, and
        // either value passes for it.
        EXPECT_TRUE(r.cpu || std::string(c.line) == "CPU") << c.line;
        if (r.ok) {
            EXPECT_EQ(cpu_fits(r.cpu_for, c.vendor, c.family), c.fits) << c.line << " on " << c.vendor << " " << c.family;
        }
    }
}
