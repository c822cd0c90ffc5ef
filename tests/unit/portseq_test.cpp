/*
 * Records port statements as the steps of the Open sequence and replays them against simulated
 * ports. Recording only stores the steps; the replay turns each into a plain write, a pure read,
 * or a read followed by a write of the changed value. The tests compare the port log with the
 * accesses expected, and the console text with the trace under P. The port numbers in g tell the
 * replay which writes select an index.
 */
#include "harness.h"

#include "interp/condition.h"
#include "regs/iostmt.h"
#include "regs/portseq.h"

namespace {

// Takes the run in force anew for each statement. Between start_recording and stop_recording,
// Do_IO stores the statement as a step instead of touching the port.
void record(const char* s) {
    MacroRun run = macro_run_in_force();
    Do_IO(run.io, s);
}

void record_open(const std::vector<const char*>& stmts) {
    start_recording(Sequence::Open);
    for (const char* s : stmts) record(s);
    stop_recording();
}

}  // namespace

TEST(PortSequence, TheUnlockExampleReselectsTheIndex) {
    Harness h(R"(
[[indexed]]
index_port = 0x22
data_port = 0x23
registers = { "C3" = 0x0F }
)");
    g.index_io_port = 0x22;
    g.data_io_port = 0x23;
    // The first step fixes all eight bits, so C3h is written without a read. The second sets bit 4
    // and keeps the rest: 0Fh is read, and 0Fh AND EFh OR 10h gives 1Fh. The index C3h is written
    // again between that read and the write.
    record_open({"22:11000011", "23:XXX1XXXX"});
    EXPECT_EQ(h.trace(), "");  // recording touches no port
    g.debugP = true;
    g.debugO = true;
    replay_port_sequence(reach_in_force(), Sequence::Open, 0);
    EXPECT_EQ(h.output(),
              "\n <<OPEN \n"
              "0022 8-Bit  $$OR:= 000000C3 AND:= 00000000\n"
              "  >> out   8 Bit =>  8 Bit 00000022 000000C3\n"
              "0023 8-Bit  $$OR:= 00000010 AND:= 000000EF\n"
              "  << in    8 Bit =>  8 Bit 00000023 0000000F\n"
              "  >> out   8 Bit =>  8 Bit 00000022 000000C3\n"
              "  >> out   8 Bit =>  8 Bit 00000023 0000001F\n"
              " Ende\n");
    EXPECT_EQ(h.trace(), "out 8 0022 C3\nin 8 0023 0F\nout 8 0022 C3\nout 8 0023 1F\n");
}

TEST(PortSequence, StepForms) {
    // ende: the trace under P closes with " Ende"
    struct Case { std::vector<const char*> stmts; const char* trace; bool ende; };
    // An all-X step changes nothing and is only read, and the write to 80h after it is not
    // replayed. Six steps fill the sequence, and the replay then ends without the closing word.
    const Case cases[] = {
        {{}, "", true},
        {{"23:XXXXXXXX", "80:00000001"}, "in 8 0023 FF\n", false},  // a pure read ends the sequence
        {{"23:XXXX"}, "in 8 0023 FF\nout 8 0023 0F\n", true},      // keeps bits 0-3, clears 4-7
        {{"80:1", "23:XXXX0000"}, "out 8 0080 01\nin 8 0023 FF\nout 8 0023 F0\n", true},  // no index port before
        {{"80:1", "80:10", "80:11", "81:1", "81:10", "81:11"},
         "out 8 0080 01\nout 8 0080 02\nout 8 0080 03\nout 8 0081 01\nout 8 0081 02\nout 8 0081 03\n", false},
    };
    for (const Case& c : cases) {
        Harness h;
        g.index_io_port = 0x22;
        g.data_io_port = 0x23;
        record_open(c.stmts);
        // Set after recording, so the text checked below starts with the heading of the replay.
        g.debugP = true;
        replay_port_sequence(reach_in_force(), Sequence::Open, 2);
        EXPECT_EQ(h.trace(), c.trace);
        std::string out = h.output();
        // rfind from position 0 can match only at the start, so this asks whether the text begins
        // with the heading.
        EXPECT_EQ(out.rfind("\n >>OPEN \n", 0), 0u) << out;
        EXPECT_EQ(out.find(" Ende") != std::string::npos, c.ende) << out;
        }
}

TEST(PortSequence, SeventhStepIsRefused) {
    Harness h;
    start_recording(Sequence::Open);
    // Six steps are the most a sequence takes; these must pass, and the next one ends the program
    // with code 7.
    for (int i = 0; i < 6; ++i) record("80:1");
    EXPECT_EQ(exit_code([] { record("80:1"); }), 7);
    EXPECT_EQ(h.output(), "\nFehler in Macro OPEN: mehr als 6 Portzugriffe\n");
}
