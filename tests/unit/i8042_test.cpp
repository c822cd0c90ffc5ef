/*
 * Runs the keyboard controller waits, the controller commands and the code for A20 and flat memory
 * on a simulated machine built from a short TOML text. A test creates a Harness, calls the
 * function and compares the printed text, the port trace or the simulated state with fixed values.
 * Reading the trace also empties it, so a later read shows what happened since the one before.
 */
#include "harness.h"

#include <algorithm>

#include "x86/i8042.h"
#include "x86/flatmem.h"

namespace {

long status_polls(const std::string& trace) {
    long n = 0;
    // The step past each hit keeps find from returning the same position for ever.
    for (std::size_t p = 0; (p = trace.find("in 8 0064", p)) != std::string::npos; ++p) ++n;
    return n;
}

}  // namespace

TEST(I8042, WaitsPollAtMostTheirCountAndReportOnce) {
    struct Case { bool (*wait)(); const char* machine; bool fill; long polls; const char* msg; };
    const Case cases[] = {
        {wait_input_ready, "[kbc]\nstuck = true\n", false, 0x5FFFF, "Timeout bei wait_input_ready (Bit 1 = 0)\n"},
        {wait_output_full, "[kbc]\n", false, 0x5FFFF, "Timeout bei Wait_output_full (Bit 0 = 1)\n"},
        {wait_output_clear, "[kbc]\n", true, 0xFFFF, "Timeout bei Wait_output_clear (Bit 0=0)\n"},
        {wait_command_ready, "[kbc]\nstuck = true\n", false, 0x10000 + 1,
         "Timeout bei Wait_command_ready (Bit 3 = 0) 00000110\n"},
        {wait_input_ready, "[kbc]\n", false, 1, ""},
    };
    for (const Case& c : cases) {
        Harness h(c.machine);
        if (c.fill) mach().port_out(8, 0x64, 0xD0);  // a byte waits and is never read
        // Drops what has been traced so far, so that the count below covers the wait alone.
        h.trace();
        const bool timed_out = c.wait();
        EXPECT_EQ(status_polls(h.trace()), c.polls) << c.msg;
        EXPECT_EQ(h.output(), c.msg);
        // The waits return true for a timeout; the last row, with no message, expects success
        // after a single poll.
        EXPECT_EQ(timed_out, c.msg[0] != '\0');
    }
}

TEST(I8042, CommandTransfersOnAResponsiveController) {
    Harness h("[kbc]\noutput_port = 0xDD\n");
    EXPECT_EQ(I8042cmd(0xD0), 0xDD);
    O8042cmd(0xD1, 0xDF);
    EXPECT_EQ(h.sim->kbc_output_port, 0xDF);
    EXPECT_EQ(h.output(), "");
    std::string t = h.trace();
    EXPECT_NE(t.find("out 8 0064 D0\n"), std::string::npos);
    EXPECT_NE(t.find("in 8 0060 DD\n"), std::string::npos);
    // One search string fixes the order: command, two waits, then the data byte. Status 04 has
    // bits 0, 1 and 3 clear, so either wait ends at its first read.
    EXPECT_NE(t.find("out 8 0064 D1\ncli\nin 8 0064 04\ncli\nin 8 0064 04\nout 8 0060 DF\n"), std::string::npos);
}

TEST(FlatMemory, A20GateOnBothKindsOfMachine) {
    struct Case { const char* machine; bool on; uint8_t port92; uint8_t output_port; };
    // Both the port 92 latch and the controller's output port must change, on either model, and in
    // bit 1 alone: 0xDD becomes 0xDF, 0x03 becomes 0x01.
    const Case cases[] = {
        {"[bios]\nmodel = 0xFC\n[kbc]\noutput_port = 0xDD\n", true, 0x02, 0xDF},
        {"[bios]\nmodel = 0xFC\n[kbc]\noutput_port = 0xDF\n[ports]\n\"92\" = 0x03\n", false, 0x01, 0xDD},
        {"[bios]\nmodel = 0xF8\n[kbc]\noutput_port = 0x11\n", true, 0x02, 0x13},
        {"[bios]\nmodel = 0xF8\n[kbc]\noutput_port = 0x13\n[ports]\n\"92\" = 0x03\n", false, 0x01, 0x11},
    };
    for (const Case& c : cases) {
        Harness h(c.machine);
        set_a20(c.on);
        EXPECT_EQ(h.sim->port92, c.port92) << c.machine;
        EXPECT_EQ(h.sim->kbc_output_port, c.output_port) << c.machine;
    }
}

TEST(FlatMemory, SetbigSetsUpOnceAndBigloadReadsTheRanges) {
    Harness h("[cpu]\ngeneration = 486\n");
    Bigload(10);
    // Ten blocks of 64 KByte end at 0x9FFFF. Without the flat segment the read starts at address
    // 0, and Bigload doesn't set the segment up itself.
    EXPECT_EQ(h.trace(), "cli\nmem16 00000000-0009FFFF\npopf IF=1\n");
    EXPECT_FALSE(flat_segment_set_up());
    setbig(16);
    EXPECT_TRUE(flush_setting().above_1mb);
    EXPECT_EQ(flush_setting().blocks, 16);
    EXPECT_TRUE(h.sim->flat);
    std::string first = h.trace();
    EXPECT_NE(first.find("lgdt\npmode\n"), std::string::npos);
    setbig(8);
    EXPECT_EQ(h.trace(), "");  // already set up
    EXPECT_EQ(flush_setting().blocks, 8);
    Bigload(16);
    // The argument counts, not the 8 blocks just set: 16 * 64 KByte from 1 MByte up ends at
    // 0x1FFFFF.
    EXPECT_EQ(h.trace(), "cli\nmem32 00100000-001FFFFF\npopf IF=1\n");
}

TEST(FlatMemory, SetbigInVirtualModeEndsWithCode32) {
    Harness h("[cpu]\ngeneration = 486\nvirtual = true\n");
    EXPECT_EQ(exit_code([] { setbig(16); }), 32);
    // The literal is split after \x94 because a hex escape would take the following c as another
    // digit.
    EXPECT_EQ(h.output(), "\nParameter L: Bl\x94" "cke > 1MB laden im virtuellen Modus nicht m\x94glich\n");
    EXPECT_EQ(h.trace(), "");
}

TEST(FlatMemory, PhysicalAddressOfARealModePointer) {
    EXPECT_EQ(physical_address(0x10000200), 0x10200);
    // Segment * 16 + offset: 0xF0000 + 0xFFFE = 0xFFFFE.
    EXPECT_EQ(physical_address(0xF000FFFE), 0xFFFFE);
}
