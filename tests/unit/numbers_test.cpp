/*
 * Checks the writers that turn integers into hex or binary digits, and the strict reader that
 * turns decimal or dollar-hex text back into an int32_t. The writers are plain calls whose text is
 * compared with literals, with the edges in the tables: zero, negative values and widths that cut
 * digits off. The reader's failure path ends the program, so that test alone builds a Harness and
 * compares exit code and message.
 */
#include "harness.h"

#include "numbers/numbers.h"

TEST(Utility, HexWriters) {
    EXPECT_EQ(Hexbyte(0xA5), "A5");
    EXPECT_EQ(Hexword(0x1F), "001F");
    EXPECT_EQ(Hexlong(0x1F), "0000001F");
    EXPECT_EQ(Hexlong(-1), "FFFFFFFF");
    struct Case { int32_t x; const char* l; const char* n; };
    // hexl pads to 2, 4 or 8 digits, the smallest that holds the value, so 256 becomes 0100. Hexn
    // drops the leading zeros but leaves one digit for 0. Negative values show their eight-digit
    // two's complement.
    const Case cases[] = {
        {255, "FF", "FF"}, {256, "0100", "100"}, {65535, "FFFF", "FFFF"},
        {65536, "00010000", "10000"}, {-1, "FFFFFFFF", "FFFFFFFF"}, {0, "00", "0"}, {0x1F, "1F", "1F"},
        {static_cast<int32_t>(0xC0000080), "C0000080", "C0000080"}, {static_cast<int32_t>(0x80000000), "80000000", "80000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hexl(c.x), c.l) << c.x;
        EXPECT_EQ(Hexn(c.x), c.n) << c.x;
    }
}

TEST(Utility, WhexTakesWholeDigitsOfTheWidth) {
    EXPECT_EQ(whex(0x1234, 8), "34");
    EXPECT_EQ(whex(0x1234, 12), "234");
    EXPECT_EQ(whex(0x1234, 16), "1234");
    EXPECT_EQ(whex(0x1234, 64), "00001234");
    // The width counts bits and four make a digit: 12 bits gave three digits, while 3 bits hold no
    // whole digit and give an empty text.
    EXPECT_EQ(whex(0x1234, 3), "");
}

TEST(Utility, BitDigitWriters) {
    EXPECT_EQ(wbin(static_cast<uint8_t>(0xA5)), "10100101");
    EXPECT_EQ(wbinx(5, 4), "0101");
    // The sign is not extended past bit 31, so places 39 to 32 read 0.
    EXPECT_EQ(wbinx(-1, 40), std::string(8, '0') + std::string(32, '1'));
    EXPECT_EQ(wbinx(7, 0), "");
    EXPECT_EQ(wbin_digits(0x0F, 0x05, 8).view(), "0101");
    EXPECT_EQ(wbin_digits(0, 0x05, 8).view(), "");
    // Mask 81h picks bits 7 and 0, which are 1 and 0 in 80h and are written side by side.
    EXPECT_EQ(wbin_digits(0x81, 0x80, 8).view(), "10");
    EXPECT_EQ(wbin_digits(-1, 0x80000001, 32).view(), "10000000000000000000000000000001");
    EXPECT_EQ(wbin_digits(0x3, 0x2, 128).view(), "10");  // a register wider than 32 bits: no bits up there
    // runs of bits and scattered ones, cut at the register's width
    struct Case { int32_t mask, value; uint8_t len; const char* digits; };
    // The length cuts the mask first: F0h at length 6 loses bits 7 and 6, and bits 5 and 4 of 20h
    // give 10.
    const Case cases[] = {
        {-1, 0x5A, 8, "01011010"}, {0xF0, 0x20, 6, "10"}, {0x60, 0x40, 8, "10"}, {static_cast<int32_t>(0xC0000000), INT32_MIN, 32, "10"},
        {0x1C, 0x14, 8, "101"}, {0xA5, 0xFF, 8, "1111"}, {0xA5, 0x21, 6, "101"}, {0x80, 0x80, 7, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(wbin_digits(c.mask, c.value, c.len).view(), c.digits) << c.mask << " " << c.value;
    // The x counts as a 0 digit, so this reads 1001.
    EXPECT_EQ(bit_digits_to_int("10x1"), 9);
    EXPECT_EQ(bit_digits_to_int(std::string(33, '1')), -1);
}

TEST(Utility, StrToIntReadsDecimalAndDollarHex) {
    struct Case { const char* s; int32_t v; };
    const Case cases[] = {
        {"  -$10", -16}, {"$FFFFFFFF", -1}, {"-2147483648", INT32_MIN}, {"2147483647", INT32_MAX},
        {"+7", 7}, {"0012", 12}, {"$0000000001", 1}, {"$ff", 255},
    };
    for (const Case& c : cases) EXPECT_EQ(str_to_int(c.s), c.v) << c.s;
}

TEST(Utility, StrToIntEndsTheProgramOnMalformedNumbers) {
    // 2147483648 is one past INT32_MAX, and $100000000 needs 33 bits. Leading blanks pass in the
    // table above, but a leading tab or a trailing blank is refused.
    for (const char* bad : {"2147483648", "12 ", "", "0x10", "-", "$", "\t1", "$100000000"}) {
        Harness h;
        EXPECT_EQ(exit_code([&] { str_to_int(bad); }), 3) << bad;
        EXPECT_EQ(h.output(), std::string("Fehler in Zahl:") + bad + "\n") << bad;
    }
}
