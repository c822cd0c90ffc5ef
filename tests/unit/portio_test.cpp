/*
 * Checks port reads and writes through two separate records of the Harness: output() holds the
 * console text with the debug trace, and trace() holds the accesses that reached the ports. Flags
 * in g decide which of the two gets an entry, so a write can be shown without happening or happen
 * without being shown. The reach passed to each call comes from reach_in_force(), and one test
 * alters its own copy to act as a replaying sequence.
 */
#include "harness.h"

#include "regs/portio.h"

namespace {
// The trace line of an 8-bit write of C3h to port 22h, the access that several tests below repeat.
const char* kOut = "  >> out   8 Bit =>  8 Bit 00000022 000000C3\n";
}

TEST(PortIo, TraceLineLayoutAndColourRestored) {
    Harness h(kPlainMachine, false, true);
    g.debugO = true;
    // Choosing colour 15 puts no escape code before the x; the first one expected is the blue of
    // the trace.
    con().textcolor(15);
    con().write("x");
    setport(reach_in_force(), 8, 0x22, 0xC3, false);
    con().write("y");
    // blue, then the terminal's own colours again
    EXPECT_EQ(h.output(), "x\x1b[0;34m  >> out   8 Bit =>  8 Bit 00000022 000000C3\n\x1b[0my");
}

TEST(PortIo, TraceConditionTable) {
    // O is needed for any trace and P alone shows nothing. Inside a sequence P is needed as well,
    // and skip silences the line even with both set.
    struct Case { bool O, P, replaying_sequence, skip; bool traced; };
    const Case cases[] = {
        {true, false, false, false, true}, {true, false, true, false, false}, {true, true, true, false, true},
        {true, true, false, true, false},  {false, true, true, false, false},
    };
    for (const Case& c : cases) {
        Harness h;
        g.debugO = c.O;
        g.debugP = c.P;
        g.skip = c.skip;
        RegisterReach r = reach_in_force();
        r.in_sequence = c.replaying_sequence;
        setport(r, 8, 0x22, 0xC3, false);
        EXPECT_EQ(h.output(), c.traced ? kOut : "") << c.O << c.P << c.replaying_sequence << c.skip;
        EXPECT_EQ(h.trace(), "out 8 0022 C3\n");  // the access happens either way
    }
}

TEST(PortIo, WidthsCarryTheLowBitsAndTheTraceShowsAll32) {
    Harness h;
    g.debugO = true;
    g.port_width_bits = 16;
    // Port and value are cut to 16 bits for the access, 0080h and BEEFh, while the trace prints
    // the arguments in full.
    setport(reach_in_force(), 16, 0x12340080, 0x5678BEEF, false);
    EXPECT_EQ(getport(reach_in_force(), 16, 0x80), 0xBEEF);
    EXPECT_EQ(h.output(),
              "  >> out  16 Bit => 16 Bit 12340080 5678BEEF\n"
              "  << in   16 Bit => 16 Bit 00000080 0000BEEF\n");
    EXPECT_EQ(h.trace(), "out 16 0080 BEEF\nin 16 0080 BEEF\n");
}

TEST(PortIo, SetportindexAndTheDryRunOfN) {
    struct Case { bool O, N, skip; const char* out; const char* trace; };
    // N holds back both writes and the pause between them, but O still shows what would be
    // written. With skip set N has no effect, and the accesses happen again.
    const Case cases[] = {
        {false, false, false, "", "out 8 0022 53\npause\nout 8 0023 08\n"},
        {true, true, false,
         "  >> out   8 Bit =>  8 Bit 00000022 00000053\n  >> out   8 Bit =>  8 Bit 00000023 00000008\n", ""},
        {false, true, false, "", ""},
        {false, true, true, "", "out 8 0022 53\npause\nout 8 0023 08\n"},
    };
    for (const Case& c : cases) {
        Harness h;
        g.index_io_port = 0x22;
        g.data_io_port = 0x23;
        g.debugO = c.O;
        g.debugN = c.N;
        g.skip = c.skip;
        setportindex(reach_in_force(), 8, 0x53, 0x08, true);
        EXPECT_EQ(h.output(), c.out);
        // The flush is expected once, before the index write, and not at all when the dry run
        // leaves the ports alone.
        std::string flush = c.trace[0] ? "cli\nmem16 00000000-0009FFFF\npopf IF=1\n" : "";
        EXPECT_EQ(h.trace(), flush + c.trace) << c.O << c.N << c.skip;
    }
}

TEST(PortIo, NLeavesDirectWritesAndReadsAlone) {
    Harness h;
    g.debugN = true;
    setport(reach_in_force(), 8, 0x80, 1, false);
    getport(reach_in_force(), 8, 0x80);
    EXPECT_EQ(h.trace(), "out 8 0080 01\nin 8 0080 01\n");
}

TEST(PortIo, FlushComesAfterTheTraceAndBeforeTheWrite) {
    Harness h;
    g.debugO = true;
    setport(reach_in_force(), 8, 0x22, 0xC3, true);
    EXPECT_EQ(h.output(), kOut);
    // The flush walks memory from 0 to 9FFFFh with interrupts off, and the log must show it
    // complete before the port is written.
    EXPECT_EQ(h.trace(), "cli\nmem16 00000000-0009FFFF\npopf IF=1\nout 8 0022 C3\n");
}
