#include <gtest/gtest.h>

#include "text/strops.h"

TEST(StringOps, NoblankTrimsFrontMixAndEndInItsOrder) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {" \t= =abc", "abc"}, {"abc  ", "abc"}, {"abc\t\t", "abc"},
        {"abc \t", "abc "},  // tabs go after blanks, blanks are not looked at again
        {"a=b", "a=b"}, {"", ""}, {"== ", ""},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        noblank(s);
        EXPECT_EQ(s, c.out) << "input '" << c.in << "'";
    }
}

TEST(StringOps, ExtractCutsTheNextTokenUpperCased) {
    const charset sep = make_charset("*,;");
    struct Case { const char* in; unsigned char p; const char* token; const char* rest; };
    const Case cases[] = {
        {"  a1:x,b", 1, "A1:X", ",b"},
        {",b", 1, "", ",b"},
        {"abc", 1, "ABC", ""},
        {"ab cd,e", 1, "AB CD", ",e"},
        {"x, y", 3, "Y", "x,"},  // blanks at p go only while the first blank stands there
    };
    for (const Case& c : cases) {
        std::string x = c.in;
        EXPECT_EQ(extract(x, c.p, sep), c.token) << c.in;
        EXPECT_EQ(x, c.rest) << c.in;
    }
}

TEST(StringOps, GetlistentryCountsEmptyEntriesAndKeepsTrailingSeparator) {
    const charset comma = make_charset(",");
    struct Case { const char* list; int n; const char* entry; };
    const Case cases[] = {
        {"A,B,C", 1, "A"}, {"A,B,C", 2, "B"}, {"A,B,C", 3, "C"}, {"A,B,C", 4, ""},
        {"A,B,C", 0, ""}, {"A,B,C", -1, ""}, {"A,,B", 2, ""}, {"A,,B", 3, "B"},
        {"A,B,", 2, "B,"}, {"", 1, ""}, {" a ", 1, " a "},
    };
    for (const Case& c : cases) EXPECT_EQ(getlistentry(c.list, comma, c.n), c.entry) << c.list << " " << c.n;
}

TEST(StringOps, ReplaceTextModes) {
    std::string s = "  ab";
    ReplaceText(" ", s, "", make_replace_modes({AT_FRONT}));
    EXPECT_EQ(s, "ab");
    s = "xaxbx";
    ReplaceText("x", s, "", make_replace_modes({ALL}));
    EXPECT_EQ(s, "ab");
    s = "xaxbx";
    ReplaceText("x", s, "-", make_replace_modes({FIRST}));
    EXPECT_EQ(s, "-axbx");
    s = "abcxx";  // AT_END works one position before where the last characters begin
    ReplaceText("x", s, "", make_replace_modes({AT_END}));
    EXPECT_EQ(s, "abcx");
}

TEST(StringOps, ReplaceTextEndsOnInputsThatWouldRunForever) {
    std::string s = "abc";
    ReplaceText("", s, "x", make_replace_modes({AT_END, AT_FRONT, ALL}));  // empty pattern: nothing to find
    EXPECT_EQ(s, "abc");
    s = "aXb";
    ReplaceText("X", s, "XX", make_replace_modes({ALL}));  // the replacement holds the pattern
    EXPECT_EQ(s.size(), 255u);
    s = "q";
    ReplaceText("q", s, "", make_replace_modes({AT_END}));  // the whole string, nothing to delete
    EXPECT_EQ(s, "q");
    s = "ab";
    replace_start = 0;
    ReplaceText("z", s, "y", make_replace_modes({AT_FRONT, FROM_START}));  // start 0 and no occurrence
    EXPECT_EQ(s, "ab");
}

TEST(StringOps, AddcharStopsAt255AndFirstLastOfEmpty) {
    std::string s(254, 'a');
    addchar(s, 'b');
    addchar(s, 'c');
    EXPECT_EQ(s.size(), 255u);
    EXPECT_EQ(s.back(), 'b');
    EXPECT_EQ(firstchar(""), '\0');
    EXPECT_EQ(lastchar(""), '\0');
    EXPECT_EQ(firstchar("xy"), 'x');
    EXPECT_EQ(lastchar("xy"), 'y');
}
