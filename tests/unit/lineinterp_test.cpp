/*
 * Checks how split_statement cuts a configuration line into keyword, value and comment, with the
 * blanks around keyword and value removed.
 */
#include <gtest/gtest.h>

#include "interp/lineinterp.h"

TEST(LineSplit, KeywordEndsAtTheFirstEqualsSignOrBlank) {
    struct Case { const char* line; const char* keyword; const char* value; const char* comment; };
    // The first separator decides: A=B C gives the value B C, while A B=C is cut at the blank and
    // keeps B=C. Only the first semicolon starts the comment, whose own blanks stay.
    const Case cases[] = {
        {"BIT 7 ;0/1 feature", "BIT", "7", "0/1 feature"},
        {"00 = mode zero", "00", "mode zero", ""},
        {"A=B C", "A", "B C", ""},
        {"A B=C", "A", "B=C", ""},
        {"  =NAME  x ; c; d", "NAME", "x", " c; d"},
        {"WORD", "WORD", "", ""},
        {"X=", "X", "", ""},
        {"; only a comment", "", "", " only a comment"},
        {"\tTAB\tx", "TAB\tx", "", ""},  // a tab separates nothing
        {"BIT\t 7", "BIT", "7", ""},       // but tabs before the separator are not the keyword's
        {"A\t\t=B\t", "A", "B", ""},
    };
    for (const Case& c : cases) {
        const SplitLine l = split_statement(c.line);
        EXPECT_EQ(l.keyword, c.keyword) << c.line;
        EXPECT_EQ(l.value, c.value) << c.line;
        EXPECT_EQ(l.comment, c.comment) << c.line;
    }
}
