#include "harness.h"

#include "numbers/numbers.h"
#include "fatal/fatal.h"

// A fatal end names the innermost file line being worked on; during the
// interactive step only a command file can be the cause.
TEST(Fatal, NamesTheLineOfTheInnermostSource) {
    Harness h;
    const std::string cmds = write_file("CMDS", "4E\nL2=X\n");
    const std::string cfg = write_file("F.CFG", "MODE INDEX\nINDEX G\n");
    TextFile c, f;
    ASSERT_TRUE(c.open(cmds));
    ASSERT_TRUE(f.open(cfg));
    std::string line;
    c.readline(line);
    c.readline(line);
    f.readline(line);
    SourceScope command(c, true);
    {
        SourceScope description(f, false);
        EXPECT_EQ(exit_code([] { errorexit("inner", 1); }), 1);
        EXPECT_EQ(h.err, cfg + ":1: inner\n");
        h.err.clear();
        StepScope step;
        EXPECT_EQ(exit_code([] { errorexit("from the step", 1); }), 1);
        EXPECT_EQ(h.err, cmds + ":2: from the step\n");
        h.err.clear();
    }
    EXPECT_EQ(exit_code([] { str_to_int("X"); }), 3);
    EXPECT_EQ(h.err, cmds + ":2: Fehler in Zahl:X\n");
    EXPECT_EQ(h.output(), "\ninner\n\nfrom the step\nFehler in Zahl:X\n");  // standard output as ever
}

// Every fatal end says it on standard error too; without a line as the
// cause there is no line number.
TEST(Fatal, NoSourceNoLine) {
    Harness h;
    EXPECT_EQ(exit_code([] { errorexit("Fehler, Macro M nicht gefunden", 10); }), 10);
    EXPECT_EQ(h.err, "regmill: Fehler, Macro M nicht gefunden\n");
    EXPECT_EQ(h.output(), "\nFehler, Macro M nicht gefunden\n");
}

// A file found in another case is named on standard error as it is on
// disk; an end may word standard error otherwise (a path as typed) while
// the output keeps its text.
TEST(Fatal, PathsOnStandardErrorAsOnDisk) {
    Harness h;
    const std::string cfg = write_file("lower.cfg", "MODE INDEX\n");
    std::string upper = cfg;
    upper.replace(upper.size() - 9, 9, "LOWER.CFG");
    TextFile f;
    ASSERT_TRUE(f.open(upper));
    EXPECT_EQ(f.name(), upper);
    EXPECT_EQ(f.path(), cfg);
    std::string line;
    f.readline(line);
    {
        SourceScope description(f, false);
        EXPECT_EQ(exit_code([] { errorexit("#### Kann Datei X.CFG nicht finden", 1, "#### Kann Datei x.cfg nicht finden"); }), 1);
    }
    EXPECT_EQ(h.err, cfg + ":1: #### Kann Datei x.cfg nicht finden\n");
    EXPECT_EQ(h.output(), "\n#### Kann Datei X.CFG nicht finden\n");
}
