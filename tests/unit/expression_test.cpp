/*
 * Checks the calculator that replaces ^DEZ(...) and ^HEX(...) in a text with decimal or hex
 * results. Calculate() takes the field as a string of binary digits, which X stands for, and edits
 * the text in place, so each case passes a copy. A bad expression ends the program, which
 * exit_code() turns into a number to compare.
 */
#include "harness.h"

#include "display/expression/expression.h"

TEST(Calculator, Expressions) {
    struct Case { const char* field; const char* text; const char* result; };
    // The shift binds before addition: with 11, X<2+1 is 12 + 1 = 13. Y and Z count as 0. Division
    // is signed, so $ffffffff/2 is -1/2 = 0, yet > fills with zeros, so $80000000>31 is 1 and not
    // -1.
    const Case cases[] = {
        {"11", "L2 ^DEZ(X*16) KB", "L2 48 KB"},
        {"0101", "^HEX(X)", "$05"}, {"0101", "^hex(X<4)", "$50"}, {"0101", "^DEZ($1F)", "31"},
        {"0", "^DEZ(7\\2)", "1"}, {"0", "^DEZ(0-7\\2)", "-1"}, {"0", "^DEZ(0-7/2)", "-3"},
        {"101", "^DEZ(X+Y)", "5"}, {"101", "^DEZ(X+ Y)", "5"}, {"101", "^DEZ( X + Z )", "5"},
        {"0", "^DEZ(1+2*3)", "7"}, {"0", "^DEZ(2*3+1)", "7"}, {"0", "^DEZ(8-2-1)", "5"}, {"11", "^DEZ(X<2+1)", "13"},
        {"0", "^HEX(0-1)", "$FFFFFFFF"}, {"0", "^HEX($123)", "$123"}, {"1", "a ^DEZ (X) b", "a 1  b"}  /* the blank before ( stays */,
        {"0", "^DEZ($80000000>31)", "1"}, {"0", "^DEZ($ffffffff/2)", "0"},
    };
    for (const Case& c : cases) {
        Harness h;
        std::string t = c.text;
        Calculate(c.field, t);
        EXPECT_EQ(t, c.result) << c.text;
    }
}

TEST(Calculator, ErrorsEndTheProgram) {
    struct Case { const char* text; int code; const char* msg; };
    // Code 65 is a faulty expression, 66 an unknown function. The whole token 1F is consumed
    // before the error, which leaves ") KB".
    const Case cases[] = {
        {"^DEZ(1F)", 65, "Fehler in Rechenausdruck: "},
        {"^DEZ(X&1)", 65, "Fehler in Rechenausdruck: "},
        {"^DEZ(X<<1)", 65, "Fehler in Rechenausdruck: "},
        {"^ABC(1)", 66, "unbekannte Funktion: ^ABC"},
        {"ends with ^", 66, "unbekannte Funktion: ^"},
        {"^DEZ(1+2", 65, "Fehler in Rechenausdruck: "},          // no closing parenthesis
        {"^DEZ(1 2)", 65, "Fehler in Rechenausdruck: "},         // two operands
        {"^DEZ(1/0)", 65, "Fehler in Rechenausdruck: "},         // division by zero
        {"^DEZ(1\\0)", 65, "Fehler in Rechenausdruck: "},
        {"^DEZ(2147483647+1)", 65, "Fehler in Rechenausdruck: "},  // overflow
        {"^DEZ(-1)", 65, "Fehler in Rechenausdruck: "},          // a sign is no operand
        {"^DEZ((1))", 65, "Fehler in Rechenausdruck: "},         // no inner parentheses
        {"^DEZ(1=2)", 65, "Fehler in Rechenausdruck: "},         // '=' reads no operand: two in a row
        // the text as it is when the reading stops: what was read is cut out
        {"^DEZ(1 2) q", 65, "Fehler in Rechenausdruck: 2) q\n"},
        {"a ^DEZ( 1 +  ) b", 65, "Fehler in Rechenausdruck: a ) b\n"},
        {"^DEZ(X&1) z", 65, "Fehler in Rechenausdruck: 1) z\n"},
        {"^DEZ(1F) KB", 65, "Fehler in Rechenausdruck: ) KB\n"},
    };
    for (const Case& c : cases) {
        Harness h;
        std::string t = c.text;
        EXPECT_EQ(exit_code([&] { Calculate("1", t); }), c.code) << c.text;
        // Compares only the start, so a case may leave out the remaining text.
        EXPECT_EQ(h.output().rfind(std::string("\n") + c.msg, 0), 0u) << c.text;
    }
}

