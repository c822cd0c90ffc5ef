/*
 * Runs register reads and writes against a simulated machine and checks the value, the machine's
 * state and, in most tests, the exact order of port, MSR and CR0 accesses. A test describes the
 * register in the global g, passes reach_in_force() to getreg or setreg, and then compares
 * h.trace(). Fetching the trace also empties it, so a second call shows just what happened since
 * the first. The expected traces put the hardware steps of an access between cli and popf.
 */
#include "harness.h"

#include "regs/access.h"
#include "regs/portseq.h"

namespace {

// The second and third indexed tables hold the same register 1040 behind different port pairs, so
// a difference in the write trace comes from the ports alone. The order of the tables matters: a
// test reaches the third as indexed[2].
const char* kMachine = R"(
[cpu]
generation = 586
cr0 = 0x10
[ports]
"120" = 0x5A
[[indexed]]
index_port = 0x22
data_port = 0x23
registers = { "10" = 0x77, "50" = 0x12, "51" = 0x34, "60" = 0x1111, "62" = 0x2222 }
[[indexed]]
index_port = 0x0CF8
data_port = 0x0CFC
width = 32
registers = { "1040" = 0x11223344 }
[[indexed]]
index_port = 0x0C00
data_port = 0x0C04
width = 32
registers = { "1040" = 0x11223344 }
[msr]
"1B" = 0x0000AB00FEE00900
)";

struct Access : ::testing::Test {
    Harness h{kMachine};
    void SetUp() override {
        g.index_io_port = 0x22;
        g.data_io_port = 0x23;
    }
};

}  // namespace

// Selecting the index and moving the data are two port accesses, so both stay in one stretch with
// interrupts off. A handler using port 22h between them would redirect the data access.
TEST_F(Access, IndexModeReadAndWrite) {
    g.reg_mode = Indexmode;
    EXPECT_EQ(getreg(reach_in_force(), 0x10), 0x77);
    setreg(reach_in_force(), 0x10, 0x55, false);
    EXPECT_EQ(h.trace(),
              "cli\nout 8 0022 10\npause\nin 8 0023 77\npopf IF=1\n"
              "cli\nout 8 0022 10\npause\nout 8 0023 55\npopf IF=1\n");
}

TEST_F(Access, CacheHitTouchesNoPortButTheSequencesRun) {
    g.reg_mode = Indexmode;
    // By the expected trace, a PortStep's first field is the width, the second the port and the
    // last the value: this one logs "out 8 0080 01".
    start_recording(Sequence::Open)[0] = PortStep{8, 0x80, 0, 0x01};
    start_recording(Sequence::Close)[0] = PortStep{8, 0x80, 0, 0x02};
    stop_recording();
    // This read fills the cache. The next one is a hit, and its trace holds only the two recorded
    // steps between cli and popf.
    getreg(reach_in_force(), 0x10);
    getreg(reach_in_force(), 0x10);
    setreg(reach_in_force(), 0x10, 0x01, false);
    getreg(reach_in_force(), 0x10);  // after a write the read goes to the hardware
    EXPECT_EQ(h.trace(),
              "cli\nout 8 0080 01\nout 8 0022 10\npause\nin 8 0023 77\nout 8 0080 02\npopf IF=1\n"
              "cli\nout 8 0080 01\nout 8 0080 02\npopf IF=1\n"
              "cli\nout 8 0080 01\nout 8 0022 10\npause\nout 8 0023 01\nout 8 0080 02\npopf IF=1\n"
              "cli\nout 8 0080 01\nout 8 0022 10\npause\nin 8 0023 01\nout 8 0080 02\npopf IF=1\n");
}

// The port is base plus index, 100h + 20h = 120h, accessed with no index step and no pause.
TEST_F(Access, DirectModeAddsTheBase) {
    g.reg_mode = Direct;
    g.base = 0x100;
    EXPECT_EQ(getreg(reach_in_force(), 0x20), 0x5A);
    setreg(reach_in_force(), 0x20, 0x6B, false);
    EXPECT_EQ(h.trace(), "cli\nin 8 0120 5A\npopf IF=1\ncli\nout 8 0120 6B\npopf IF=1\n");
}

// The address sent has its low two bits cleared, and they pick the lane instead: 1041h becomes
// 1040h, lane 1, which is 33h of 11223344h. At 16 bits, 1042h is lane 2, giving 1122h.
TEST_F(Access, Index32ReadsALaneOfTheDoubleWord) {
    g.reg_mode = INDEX32mode;
    g.index_io_port = 0xCF8;
    g.data_io_port = 0xCFC;
    g.base = 0x1000;
    EXPECT_EQ(getreg(reach_in_force(), 0x41), 0x33);
    g.port_width_bits = 16;
    EXPECT_EQ(getreg(reach_in_force(), 0x42), 0x1122);
    EXPECT_EQ(h.trace(),
              "cli\nout 32 0CF8 00001040\npause\nin 32 0CFC 11223344\npopf IF=1\n"
              "cli\nout 32 0CF8 00001040\npause\nin 32 0CFC 11223344\npopf IF=1\n");
}

// Another index/data pair than PCI's has no byte lanes: the double word is read, merged and written.
TEST_F(Access, Index32WriteIsAReadModifyWriteInsideTheSequences) {
    g.reg_mode = INDEX32mode;
    g.index_io_port = 0xC00;
    g.data_io_port = 0xC04;
    g.base = 0x1000;
    start_recording(Sequence::Open)[0] = PortStep{8, 0x80, 0, 0xA0};
    start_recording(Sequence::Close)[0] = PortStep{8, 0x80, 0, 0xC0};
    stop_recording();
    // The read for the merge is a complete access nested in the write. Its popf therefore restores
    // IF=0, since the outer cli came first, and interrupts return only with the last popf.
    setreg(reach_in_force(), 0x42, 0x5A, false);
    // 1042h is lane 2 of the double word at 1040h, so 22h becomes 5Ah and the other three bytes
    // stay.
    EXPECT_EQ(h.sim->indexed[2].regs[0x1040], 0x115A3344u);
    EXPECT_EQ(h.trace(),
              "cli\nout 8 0080 A0\n"                                                   // OPEN before the write
              "cli\nout 8 0080 A0\nout 32 0C00 00001040\npause\nin 32 0C04 11223344\n"  // OPEN, read
              "out 8 0080 C0\npopf IF=0\n"                                             // CLOSE after the read
              "out 32 0C00 00001040\npause\nout 32 0C04 115A3344\n"                    // the write
              "out 8 0080 C0\npopf IF=1\n");                                           // CLOSE after the write
}

// On CF8h/CFCh a register of 8 or 16 bits is written as its own bytes, at
// the data port's lane, with no read before: a status register beside it
// clears the bits written back as one.
TEST_F(Access, PciWriteSendsOnlyTheRegistersLanes) {
    g.reg_mode = INDEX32mode;
    g.index_io_port = 0xCF8;
    g.data_io_port = 0xCFC;
    g.base = 0x1000;
    // The low two address bits are added to the data port: 1042h & 3 = 2, so the byte goes to CFCh
    // + 2 = CFEh.
    const struct { int32_t index; uint8_t width; const char* write; } cases[] = {
        {0x42, 8, "out 8 0CFE 5A"},
        {0x41, 16, "out 16 0CFD 005A"},
        {0x40, 32, "out 32 0CFC 0000005A"},
    };
    for (const auto& c : cases) {
        g.port_width_bits = c.width;
        h.trace();
        setreg(reach_in_force(), c.index, 0x5A, false);
        EXPECT_EQ(h.trace(), std::string("cli\nout 32 0CF8 00001040\npause\n") + c.write + "\npopf IF=1\n") << c.write;
    }
}

// A register across a double word's end has no lanes: refused before any access.
TEST_F(Access, Index32RegisterAcrossADoubleWordIsRefused) {
    g.reg_mode = INDEX32mode;
    g.index_io_port = 0xCF8;
    g.data_io_port = 0xCFC;
    g.base = 0x1000;
    // The lane plus the width in bytes must not exceed 4. FFh at 16 bits is lane 3 and needs 3 + 2
    // = 5; 42h at 32 bits needs 2 + 4 = 6.
    const struct { int32_t index; uint8_t width; } cases[] = {{0xFE, 32}, {0x42, 32}, {0xFF, 16}, {0x43, 16}};
    for (const auto& c : cases) {
        g.port_width_bits = c.width;
        h.trace();
        EXPECT_EQ(exit_code([&] { setreg(reach_in_force(), c.index, 0, false); }), 53) << c.index;
        EXPECT_EQ(exit_code([&] { getreg(reach_in_force(), c.index); }), 53) << c.index;
        EXPECT_EQ(h.trace(), "") << c.index;
    }
}

// Bytes count from the low end, so byte 5 of 0000AB00FEE00900h is ABh. wrmsr stores all 64 bits,
// so the write first reads the register and changes one byte, within a single cli/popf stretch.
TEST_F(Access, MsrByteFiveAndTheWriteBackOfTheOtherBytes) {
    g.reg_mode = RDMSR;
    g.reg_byte = 5;
    EXPECT_EQ(getreg(reach_in_force(), 0x1B), 0xAB);
    setreg(reach_in_force(), 0x1B, 0xCD, false);
    EXPECT_EQ(h.sim->msrs[0x1B], 0x0000CD00FEE00900ull);
    EXPECT_EQ(h.trace(),
              "cli\nrdmsr 0000001B 0000AB00FEE00900\npopf IF=1\n"
              "cli\nrdmsr 0000001B 0000AB00FEE00900\nwrmsr 0000001B 0000CD00FEE00900\npopf IF=1\n");
}

TEST_F(Access, MsrByteWriteMergesIntoTheTargetNotTheLastMsrRead) {
    h.sim->msrs[0x10] = 0x1122334455667788ull;
    g.reg_mode = RDMSR;
    g.reg_byte = 1;
    // Leaves another register's value as the last one read. Merging into that would put
    // 112233445566CD88h into MSR 1Bh.
    getreg(reach_in_force(), 0x10);
    setreg(reach_in_force(), 0x1B, 0xCD, false);
    EXPECT_EQ(h.sim->msrs[0x1B], 0x0000AB00FEE0CD00ull);
    EXPECT_EQ(h.sim->msrs[0x10], 0x1122334455667788ull);
}

// The one-entry cache: a hit only for the same register reached the same way.
TEST_F(Access, CacheMissesWhenTheRegisterIsReachedAnotherWay) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing: they change the
        // global g.
        void (*change)();
    };
    const Case cases[] = {
        {"ports", [] { g.index_io_port = 0x24; g.data_io_port = 0x25; }},
        {"base", [] { g.base = 0x10; }},
        {"mode", [] { g.reg_mode = Direct; }},
        {"width", [] { g.port_width_bits = 16; }},
    };
    for (const Case& c : cases) {
        g.reg_mode = Indexmode;
        g.index_io_port = 0x22;
        g.data_io_port = 0x23;
        g.base = 0;
        g.port_width_bits = 8;
        // Each case starts with an empty cache, so the following read is the one that fills it.
        forget_cached_read();
        getreg(reach_in_force(), 0x10);
        // Drops the filling read's trace. Its own "in " would otherwise satisfy the check below
        // even on a hit.
        h.trace();
        c.change();
        getreg(reach_in_force(), 0x10);
        EXPECT_NE(h.trace().find("in "), std::string::npos) << c.what;
    }
}

// The first write carries bit 30, the cache disable bit, on top of the value: 13h goes out as
// 40000013h. The caches are flushed in that state, then the plain value is written and they are
// flushed again.
TEST_F(Access, Cr0InRealModeWritesThePairWithWbinvd) {
    g.reg_mode = CR0reg;
    EXPECT_EQ(getreg(reach_in_force(), 0), 0x10);
    setreg(reach_in_force(), 0, 0x13, false);
    EXPECT_EQ(h.output(), "CR0 zu setzen auf:00000013\n");
    EXPECT_EQ(h.trace(),
              "cli\ncr0 read 00000010\npopf IF=1\n"
              "cli\ncr0 write 40000013\nwbinvd\ncr0 write 00000013\nwbinvd\npopf IF=1\n");
}

// The machine's CR0 is 11h, yet the first read gives 10h and the trace shows no cr0 access: reads
// and writes go to a kept value, and the real register stays 11h.
TEST(AccessVirtual, Cr0InVirtualModeIsCr0Virtual) {
    Harness h("[cpu]\ngeneration = 486\nvirtual = true\ncr0 = 0x11\n");
    g.reg_mode = CR0reg;
    EXPECT_EQ(getreg(reach_in_force(), 0), 0x10);
    setreg(reach_in_force(), 0, 0x33, false);
    EXPECT_EQ(getreg(reach_in_force(), 0), 0x33);
    EXPECT_EQ(h.output(), "");
    EXPECT_EQ(h.sim->cr0, 0x11u);
    EXPECT_EQ(h.trace(), "cli\npopf IF=1\ncli\npopf IF=1\ncli\npopf IF=1\n");
}

// The first index supplies the lowest bits, and reg_width over port_width_bits is two parts in
// both cases: 12h and 34h join as 3412h, 1111h and 2222h as 22221111h.
TEST_F(Access, GetregxJoinsTheParts) {
    g.reg_mode = Indexmode;
    g.index = {0x50, 0x51, 0, 0};
    g.port_width_bits = 8;
    g.reg_width = 16;
    EXPECT_EQ(getregx(reach_in_force(), g.index), 0x3412);
    g.index = {0x60, 0x62, 0, 0};
    g.port_width_bits = 16;
    g.reg_width = 32;
    EXPECT_EQ(getregx(reach_in_force(), g.index), 0x22221111);
}

// Lanes count from the low byte, so lane 1 of 11223344h is 33h. A 16-bit value at lane 1 replaces
// bits 8 to 23.
TEST(ByteLanes, SelectAndSet) {
    EXPECT_EQ(byteselect(0x11223344, 1, 8), 0x33);
    EXPECT_EQ(byteselect(0x11223344, 2, 16), 0x1122);
    EXPECT_EQ(byteselect(0x11223344, 0, 32), 0x11223344);
    EXPECT_EQ(byteset(0x11223344, 0x5A, 2, 8), 0x115A3344);
    EXPECT_EQ(byteset(0x11223344, 0xBEEF, 1, 16), 0x11BEEF44);
    EXPECT_EQ(byteset(0x11223344, 0xBEEF, 3, 16), 0x11223344);  // no such lanes: unchanged
    EXPECT_EQ(byteset(0x11223344, 7, 0, 32), 7);
}

// With several CPUs each writer reads, merges and writes every chosen CPU's
// own copy: a bit mask keeps each CPU's other bits.
TEST(AccessCpus, EveryWriterMergesIntoEachChosenCpusOwnValue) {
    const struct {
        const char* cfg;
        const char* cmd;
    } cases[] = {
        {"MODE RDMSR\nINDEX 3A:0 ; feature control\nBIT 0 ; lock\n", "3A:0=%XXXXXXX1"},  // a set command
        {"MODE RDMSR\nMACRO LOCK=3A:XXXXXXX1\nINDEX 3A:0 ; feature control\n", "LOCK"},  // a macro statement
    };
    for (const auto& c : cases) {
        // A new machine for each case, as the first command has already set the bit. The start
        // values differ per CPU: 104h must become 105h and 202h become 203h, whereas copying CPU
        // 0's result would leave 105h on both.
        Harness h("[cpu]\ngeneration = 586\ncount = 3\n[msr]\n\"3A\" = 0x104\n[msr_cpu.1]\n\"3A\" = 0x202\n");
        g.cpus = {0, 1};
        EXPECT_EQ(run_command(c.cfg, c.cmd), -1) << c.cmd << h.output();
        EXPECT_EQ(h.sim->cpu_msrs[0][0x3A], 0x105u) << c.cmd;
        EXPECT_EQ(h.sim->cpu_msrs[1][0x3A], 0x203u) << c.cmd;
        EXPECT_EQ(h.sim->cpu_msrs.count(2), 0u) << c.cmd;  // not chosen: not written
        // The CPU selection has to be back at 0 after the command, although CPU 1 was accessed
        // too.
        EXPECT_EQ(g.msr_cpu, 0) << c.cmd;
    }
}
