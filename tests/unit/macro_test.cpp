/*
 * Passes configuration texts and a command to run_command and checks the macro list, the
 * registers, CR0, the trace and the printed text. Definitions are read line by line into one
 * linked list that holds both Macro and Let entries; the macro that the command names runs as soon
 * as its own line has been read. The list lasts as long as the Harness, so a second run_command in
 * the same test adds to what the first left. Tests that need just the definitions pass SHOW as the
 * command.
 */
#include "harness.h"

#include "interp/condition.h"
#include "macro/macroexec.h"
#include "macro/macrolist.h"
#include "x86/flatmem.h"

namespace {

// Statements such as 55:XXXX1XXX need these lines first; they choose index mode and the port pair
// that reaches the registers of kMachine.
const char* kPorts = "MODE INDEX\nINDEXPORT 22\nDATENPORT 23\n";

// Both registers start at 0, so a bit found there later was written by the macro under test.
const char* kMachine = R"(
[cpu]
generation = 486
cr0 = 0x10
[[indexed]]
registers = { "55" = 0x00, "56" = 0x00 }
)";

int count_entries() {
    int n = 0;
    for (PMacroEntry p = first_macro(); p; p = p->mNext) ++n;
    return n;
}

}  // namespace

TEST(MacroList, StartsWithFlush) {
    Harness h;
    EXPECT_EQ(count_entries(), 1);
    PMacroEntry f = search_macro("FLUSH", Macro);
    ASSERT_TRUE(f);
    // The body 0 is the statement that requests a flush before the next write.
    EXPECT_EQ(f->mBody.str(), "0");
}

TEST(MacroList, DefinitionsAreStoredTrimmedAndUpperCased) {
    struct Case { const char* line; const char* name; const char* body; };
    // Blanks around the name and the body go, and the first = separates them, so a later one
    // belongs to the body: Q=A=B gives A=B. An empty body is allowed.
    const Case cases[] = {
        {"MACRO a=55:xxxx1xxx", "A", "55:XXXX1XXX"},
        {"MACRO X = 55:XXXX1XXX ", "X", "55:XXXX1XXX"},
        {"MACRO E=", "E", ""},
        {"MACRO Q=A=B", "Q", "A=B"},
    };
    for (const Case& c : cases) {
        Harness h;
        run_command(c.line, "SHOW");
        PMacroEntry m = search_macro(c.name, Macro);
        ASSERT_TRUE(m) << c.line;
        EXPECT_EQ(m->mBody.str(), c.body) << c.line;
    }
}

TEST(MacroList, AMacroWithoutEqualsSignEndsWithCode7) {
    Harness h;
    EXPECT_EQ(run_command("MACRO X", "SHOW"), 7);
    EXPECT_EQ(h.output(), "\nFehler in Macro X\n");
}

TEST(MacroList, OverwriteAppendAndKindChange) {
    Harness h;
    const std::string cfg =
        "MACRO A=55:1\nMACRO A=55:10\nLET V=1\nLET V=2\nMACRO W=\nLET W=5\n"
        "MACRO ABCDEFGHIJKLMNOPQRSTUVWXY=\n";
    run_command(cfg, "SHOW");
    EXPECT_EQ(search_macro("A", Macro)->mBody.str(), "55:10");
    EXPECT_EQ(search_macro("V", Let)->mBody.str(), "1");  // the value defined first stays
    // LET turned the existing Macro entry W into a Let, so no Macro of that name is left.
    EXPECT_EQ(search_macro("W", Macro), nullptr);
    EXPECT_EQ(search_macro("W", Let)->mBody.str(), "5");
    // The name of 25 letters was cut to 20 when it was stored.
    EXPECT_TRUE(search_macro("ABCDEFGHIJKLMNOPQRST", Macro));
    const int after_one = count_entries();
    run_command(cfg, "SHOW");
    // another pass: LET V twice, a new MACRO W (the old W is a Let now) and the over-long name
    EXPECT_EQ(count_entries(), after_one + 4);
}

// The first entry in list order of that name and kind, by walking the list.
PMacroEntry first_in_list(const std::string& name, MacroKind m) {
    // A plain walk that serves as the yardstick for search_macro, whatever way that finds its
    // entry.
    for (PMacroEntry p = first_macro(); p; p = p->mNext)
        if (p->mKind == m && p->mName == name) return p;
    return nullptr;
}

TEST(MacroList, LookupFindsTheFirstEntryInListOrder) {
    Harness h;
    const std::string n25 = "ABCDEFGHIJKLMNOPQRSTUVWXY", n20 = n25.substr(0, 20);
    // kind changes, a Let before the Macro of its name, names cut to 20 characters, FLUSH itself
    const std::string cfg = "LET A=1\nMACRO A=55:1\nLET A=2\nMACRO A=55:2\nMACRO " + n25 + "=1\nLET " + n25 +
                            "=2\nLET " + n20 + "=3\nMACRO " + n20 + "=4\nLET FLUSH=5\nMACRO FLUSH=6\nLET B=7\n";
    // The list grows from pass to pass, so lookup is also checked with the duplicates and changed
    // kinds that earlier passes left behind.
    for (int pass = 0; pass < 3; ++pass) {
        run_command(cfg, "SHOW");
        for (const std::string& name : {std::string("A"), n20, n25, std::string("FLUSH"), std::string("B")})
            for (MacroKind m : {Macro, Let}) EXPECT_EQ(search_macro(name, m), first_in_list(name, m)) << name << pass;
    }
    EXPECT_EQ(search_macro("A", Let)->mBody.str(), "1");
    EXPECT_EQ(search_macro(n20, Let)->mBody.str(), "3");  // the Macro entry made by the long name, changed by LET
    // LET FLUSH changed the built-in first entry itself instead of adding one, so the MACRO FLUSH
    // after it needs a new entry.
    EXPECT_EQ(search_macro("FLUSH", Let), first_macro());
}

TEST(MacroList, ContinuationLinesKeepTheBackslash) {
    Harness h(kMachine);
    run_command(std::string(kPorts) + "MACRO M=55:XXXX1XXX\\\n,56:XXXXXXX1\nMACRO N=1\n", "SHOW");
    // The line break goes and the next line is joined on, but the backslash stays in the body.
    EXPECT_EQ(search_macro("M", Macro)->mBody.str(), "55:XXXX1XXX\\,56:XXXXXXX1");
    EXPECT_TRUE(search_macro("N", Macro));
}

TEST(MacroList, MacroCommandRunsWhenItsDefinitionIsRead) {
    Harness h(kMachine);
    // R is the argument list: #1 stands for its first name, whose value 55 becomes the register.
    // LET R therefore has to come before the macro, and the WRITELN after it is not read. The
    // result -1 means that no exit code was raised.
    EXPECT_EQ(run_command(std::string(kPorts) + "LET R=55\nMACRO SETR=#1:XXXX1XXX\nWRITELN not reached\n", "SETR=R"), -1);
    EXPECT_EQ(h.output(), "Macro-Aufruf: SETR #1:XXXX1XXX\nBefehl SETR ausgef\x81hrt, Flush mit Blockgr\x94\xe1" "e:640 KByte\n");
    EXPECT_EQ(h.sim->indexed[0].regs[0x55], 0x08u);
    // The request is cleared and marked as done, so a later definition is not taken for the wanted
    // one.
    EXPECT_TRUE(g.wanted_macro.empty());
    EXPECT_TRUE(g.command_complete);
}

TEST(MacroList, ReportOfTheBlockSizeWrapsAt16Bits) {
    Harness h(kMachine);
    // 1024 blocks of 64 KByte are 65536 KByte, which is 0 in 16 bits.
    setbig(1024);
    run_command("MACRO Z=\n", "Z");
    EXPECT_NE(h.output().find("Blockgr\x94\xe1" "e:0 KByte"), std::string::npos);
    Harness q(kMachine);
    g.quietmode = true;
    run_command("MACRO Z=\n", "Z");
    EXPECT_EQ(q.output(), "");
}

TEST(MacroExec, StatementListsStopAtStarAndEmptyStatements) {
    struct Case { const char* body; uint32_t r55, r56; };
    // A star, an empty statement or one of blanks ends the whole list, not just that statement;
    // register 56 stays 0 where the rest was dropped. A comma at the start therefore runs nothing.
    const Case cases[] = {
        {"55:XXXX1XXX*56:XXXX1XXX", 0x08, 0},
        {"55:XXXX1XXX,,56:XXXXXXX1", 0x08, 0},
        {"55:XXXX1XXX, ,56:XXXXXXX1", 0x08, 0},
        {",55:XXXX1XXX", 0, 0},
        {"55:XXXX1XXX,56:XXXXXXX1", 0x08, 0x01},
        {"  55:xxxx1xxx", 0x08, 0},
    };
    for (const Case& c : cases) {
        Harness h(kMachine);
        run_command(std::string(kPorts) + "MACRO M=" + c.body + "\n", "M");
        EXPECT_EQ(h.sim->indexed[0].regs[0x55], c.r55) << c.body;
        EXPECT_EQ(h.sim->indexed[0].regs[0x56], c.r56) << c.body;
    }
}

TEST(MacroExec, ConditionIsTheAndOfTheResults) {
    struct Case { const char* list; int32_t condition; };
    const Case cases[] = {
        {"55:==XXXX0XXX", 1}, {"55:==XXXX1XXX", 0}, {"55:==XXXXXXXX,55:XXXXXXX1", 1},
        {"55:==XXXXXXXX,55:XXXXXXX0", 0}, {"E", 1}, {"55:==XXXX1XXX,E", 1},  // a nested call starts at 1 again
    };
    for (const Case& c : cases) {
        Harness h(kMachine);
        run_command(std::string(kPorts) + "MACRO E=\n", "SHOW");
        // interpret_macro is called directly here, so the ports must be in g before the run is
        // made from the state in force.
        g.index_io_port = 0x22;
        g.data_io_port = 0x23;
        // Neither 0 nor 1, so a condition that was never set would show.
        int32_t cond = 7;
        MacroRun run = macro_run_in_force();
        interpret_macro(run, c.list, cond);
        EXPECT_EQ(cond, c.condition) << c.list;
    }
}

TEST(MacroExec, Variables) {
    struct Case { const char* list_text; const char* stmt; int code; const char* msg; };
    const Case cases[] = {
        {"R", "#1#5:XXXXXXX1", -1, ""},
        {"A,B", "#3:XX", 21, "Fehlende Variable #3:XX in Liste: A,B"},
        {"A,B", "#0:XX", 21, "Fehlende Variable #0:XX in Liste: A,B"},
        {"A,,B", "#2:XX", 21, "Fehlende Variable #2:XX in Liste: A,,B"},
        {"A,B", "#x:XX", 20, "Fehler in variantem Macro: #X:XX"},
        {"A", "5#", 20, "Fehler in variantem Macro: 5#"},
        {"NONE", "#1:XX", 22, "Fehler: Variable:NONE nicht definiert "},
    };
    for (const Case& c : cases) {
        Harness h(kMachine);
        std::string cfg = std::string(kPorts) + "LET R=5\nLET A=55\nMACRO M=" + c.stmt + "\n";
        EXPECT_EQ(run_command(cfg, std::string("M=") + c.list_text), c.code) << c.stmt;
        std::string out = h.output();
        if (c.code > 0) {
            // Compares everything from the end of the call line onward: an empty line, the message
            // and nothing more.
            EXPECT_EQ(out.substr(out.find('\n', out.find("Macro-Aufruf"))), std::string("\n\n") + c.msg + "\n");
        } else {
            EXPECT_EQ(h.sim->indexed[0].regs[0x55], 0x01u);
        }
    }
}

TEST(MacroExec, NamesAndBuiltins) {
    struct Case { const char* cfg; const char* cmd; int code; uint32_t cr0; const char* msg; };
    const Case cases[] = {
        {"MACRO M=A0:XXXX1XXX\n", "M", 11, 0x10, "Fehler in Macrodefinition von A0:XXXX1XXX"},
        {"LET V=1\nMACRO M=V\n", "M", 11, 0x10, "Fehler in Macrodefinition von V"},
        {"MACRO M=CDNW 10\n", "M", -1, 0x40000010, ""},
        {"MACRO M=CDNW=10\n", "M", -1, 0x40000010, ""},
        {"MACRO M=CDNW XY\n", "M", -1, 0x10, ""},
        {"MACRO M=CDNW10\n", "M", 11, 0x60000010, "Fehler in Macrodefinition von 0"},
        {"MACRO M=LATER\nMACRO LATER=\n", "M", 11, 0x10, "Fehler in Macrodefinition von LATER"},
    };
    for (const Case& c : cases) {
        Harness h(kMachine);
        // The CDNW rows start with bits 30 and 29 set so that clearing them shows: "10" leaves bit
        // 30 alone, giving 0x40000010, and "XY" clears both. The other rows go back to 0x10 below.
        h.sim->cr0 = 0x60000010;
        std::string cfg = c.cfg;
        if (std::string(c.cfg).find("CDNW") == std::string::npos) h.sim->cr0 = 0x10;
        EXPECT_EQ(run_command(cfg, c.cmd), c.code) << c.cfg;
        EXPECT_EQ(h.sim->cr0, c.cr0) << c.cfg;
        std::string out = h.output();
        if (c.code > 0) {
            EXPECT_NE(out.find(std::string("\n") + c.msg + "\n"), std::string::npos) << out;
        }
    }
}

TEST(MacroExec, WbinvdAndItsVirtualModeReplacement) {
    {
        Harness h(kMachine);
        run_command("MACRO M=WBINVD,INVLD\n", "M");
        EXPECT_NE(h.trace().find("wbinvd\ninvd\n"), std::string::npos);
    }
    {
        Harness h("[cpu]\ngeneration = 486\nvirtual = true\n");
        // 256 is still accepted in virtual mode: reading the lower 640 KByte takes the place of
        // the instruction, and the trace must show nothing else.
        g.cachesize = 256;
        run_command("MACRO M=WBINVD\n", "M");
        EXPECT_NE(h.output().find("Virtueller Modus, WBINVD durch bigload ersetzt\n"), std::string::npos);
        EXPECT_EQ(h.trace(), "cli\nmem16 00000000-0009FFFF\npopf IF=1\n");
    }
    {
        Harness h("[cpu]\ngeneration = 486\nvirtual = true\n");
        // One more than the replacement accepts, so the macro ends with code 32.
        g.cachesize = 257;
        EXPECT_EQ(run_command("MACRO M=WBINVD\n", "M"), 32);
        EXPECT_NE(h.output().find("\nMacro im virtuellen Modus nicht m\x94glich\n"), std::string::npos);
    }
    {
        Harness h(kMachine);
        // A macro of the configuration goes before the built-in of the same name, so the register
        // is written and the instruction is not executed.
        run_command(std::string(kPorts) + "MACRO WBINVD=55:1XXXXXXX\nMACRO M=WBINVD\n", "M");
        EXPECT_EQ(h.sim->indexed[0].regs[0x55], 0x80u);
        EXPECT_EQ(h.trace().find("wbinvd"), std::string::npos);
    }
}

TEST(MacroExec, RecursionAndSelfReferenceEndClearly) {
    {
        Harness h(kMachine);
        // A may still be undefined when B is read, since a body is stored as text and looked up
        // when it runs. A then calls B and B calls A until the nesting limit ends it with code 11.
        EXPECT_EQ(run_command("MACRO B=A\nMACRO A=B\n", "A"), 11);
        EXPECT_NE(h.output().find("Aufrufe zu tief verschachtelt"), std::string::npos);
    }
    {
        Harness h(kMachine);
        // Values are searched for # again: #1 gives X, its #2 gives Y, and that gives #1 once
        // more. The circle has to end with code 20 instead of running for ever.
        EXPECT_EQ(run_command("LET X=#2\nLET Y=#1\nMACRO M=#1:1\n", "M=X,Y"), 20);
    }
}
