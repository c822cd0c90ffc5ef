/*
 * Runs small descriptions through a command and checks which WRITELN lines of their blocks come
 * out. Each body is placed after two macros, and the simulated chip's registers decide these: 55h
 * holds 1, so T matches and F does not. The harness supplies the output and, through its simulated
 * machine, what the macros wrote; the open blocks are counted in g.conditionstackptr.
 */
#include "harness.h"

namespace {

const char* kMachine = R"(
[cpu]
generation = 486
[[indexed]]
registers = { "55" = 0x01, "56" = 0x00, "57" = 0x00 }
)";

// T and F yield true and false and count their runs in register 56h.
const char* kMacros =
    "MODE INDEX\nINDEXPORT 22\nDATENPORT 23\n"
    "MACRO T=55:==XXXXXXX1,56:XXXXXXX1\nMACRO F=55:==XXXXXXX0,57:XXXXXXX1\n";

std::string shown(Harness& h, const std::string& body, int* code = nullptr) {
    // The macros go in front of the body so that they are defined before a condition calls them.
    // The exit code is optional; tests that pass no pointer look at the output alone.
    int c = run_command(std::string(kMacros) + body, "SHOW");
    if (code) *code = c;
    std::string out = h.output();
    return out;
}

}  // namespace

// T *OR F *AND F tells the order apart: left to right it is (T or F) and F, which is false, while
// with *AND binding tighter it would be true.
TEST(Conditions, ListsAreEvaluatedLeftToRightAndEveryMacroRuns) {
    struct Case { const char* list; bool value; };
    const Case cases[] = {
        {"T", true}, {"F", false}, {"F *AND T", false}, {"T *OR F *AND F", false}, {"F *OR T", true},
        {"t *and t", true}, {"T*AND T", true},
    };
    for (const Case& c : cases) {
        Harness h(kMachine);
        std::string out = shown(h, std::string("*IF ") + c.list + "\nWRITELN yes\n*ELSE\nWRITELN no\n*ENDIF\n");
        EXPECT_NE(out.find(c.value ? "yes" : "no"), std::string::npos) << c.list << out;
        EXPECT_EQ(out.find(c.value ? "no" : "yes"), std::string::npos) << c.list;
    }
    Harness h(kMachine);
    shown(h, "*IF F *AND T\n*ENDIF\n");
    EXPECT_EQ(h.sim->indexed[0].regs[0x56], 1u);  // T ran although the result was decided
}

// In the first block the inner *IF T stays hidden inside a false outer block, its *ELSE included.
// In the second, d and e both come out: *ELSEIF takes the value of its own condition, though a
// branch ran before it.
TEST(Conditions, BlocksNestAndElseifReplacesTheState) {
    Harness h(kMachine);
    std::string out = shown(h,
                            "*IF F\n*IF T\nWRITELN a\n*ELSE\nWRITELN b\n*ENDIF\n*ELSEIF T\nWRITELN c\n*ENDIF\n"
                            "*IF T\nWRITELN d\n*ELSEIF T\nWRITELN e\n*ELSE\nWRITELN f\n*ENDIF\n"
                            "*else\nWRITELN g\n");
    EXPECT_EQ(out, "c\nd\ne\n\n");  // the *ELSE at the outermost level hides the rest
}

TEST(Conditions, Errors) {
    struct Case { const char* body; int code; const char* msg; };
    const Case cases[] = {
        {"*ENDIF\n", 10, "Fehler: ENDIF ohne IF"},
        {"*FOO\n", 11, "*FOO?? - Falsche Kondition"},
        {"*IF T *ANDF\n", 33, "unbekannte Verkn\x81pfung in T *ANDF"},
        {"*IF T *XOR F\n", 33, "unbekannte Verkn\x81pfung in T *XOR F"},
        {"*IF NOSUCH\n", 11, "Fehler in Macrodefinition von NOSUCH"},
    };
    for (const Case& c : cases) {
        Harness h(kMachine);
        int code = 0;
        std::string out = shown(h, c.body, &code);
        EXPECT_EQ(code, c.code) << c.body;
        // The whole output is compared, so nothing but the message may be printed.
        EXPECT_EQ(out, std::string("\n") + c.msg + "\n") << c.body;
    }
}

TEST(Conditions, AHundredBlocksAndNoMore) {
    std::string body;
    for (int i = 0; i < 100; ++i) body += "*IF T\n";
    {
        Harness h(kMachine);
        int code = 0;
        shown(h, body + "WRITELN deep\n", &code);
        // The hundredth block still runs through: -1 here, where one more gives 9.
        EXPECT_EQ(code, -1);
    }
    Harness h(kMachine);
    int code = 0;
    EXPECT_EQ(shown(h, body + "*IF T\n", &code), "\nAbbruch: zu viele Konditionen\n");
    EXPECT_EQ(code, 9);
}

TEST(Conditions, OptionIReportsTheCondition) {
    Harness h(kMachine);
    g.debugI = true;
    std::string out = shown(h, "*IF T\n*ENDIF\n");
    EXPECT_NE(out.find("$$IF T => TRUE\n"), std::string::npos) << out;
}

TEST(Conditions, BuiltinsCountAsFalse) {
    Harness h(kMachine);
    std::string out = shown(h, "*IF WBINVD\nWRITELN yes\n*ENDIF\n");
    EXPECT_EQ(out.find("yes"), std::string::npos);
}

TEST(Conditions, ACommandStartsWithNoBlockOpen) {
    Harness h(kMachine);
    // the macro command completes inside the block; the next command starts at depth 0
    const std::string cfg = std::string(kMacros) + "*IF T\nMACRO M=\n*ENDIF\nWRITELN after\n";
    run_command(cfg, "M");
    EXPECT_EQ(g.conditionstackptr, 1);
    // Drops what the first command printed, so that "after" below can only come from SHOW.
    h.output();
    EXPECT_EQ(run_command(cfg, "SHOW"), -1);
    EXPECT_NE(h.output().find("after"), std::string::npos);
    EXPECT_EQ(g.conditionstackptr, 0);  // not 1 as the earlier pass left it
}
