// The capture machine: what a run read comes back from the machine file it writes.
#include <gtest/gtest.h>

#include "harness.h"
#include "platform/capture.h"

namespace {

struct Fault {};
[[noreturn]] void throw_fault() { throw Fault{}; }

// Saves the capture and loads it as a simulated PC.
SimMachine reload(const CaptureMachine& c, const std::string& name) {
    std::string why;
    EXPECT_TRUE(c.save(temp_dir() + "/" + name, why)) << why;
    SimMachine m;
    MachineError err;
    EXPECT_TRUE(m.load(temp_dir() + "/" + name, err)) << err.message;
    return m;
}

}  // namespace

TEST(Capture, IndexedPlainPciAndMsrValuesAsFirstRead) {
    auto sim = std::make_unique<SimMachine>();
    SimIndexed chip;
    chip.regs = {{0x50, 0xAA}};
    sim->indexed.push_back(chip);
    sim->ports[0x80] = 0x12;
    SimPci dev;
    dev.at.dev = 3;
    dev.config[0] = 0x86;
    dev.config[1] = 0x80;
    sim->pci.push_back(dev);
    sim->generation = 586;
    sim->msrs[0x1B] = 0xFEE00900;
    CaptureMachine c(std::move(sim), "test");
    c.port_out(8, 0x22, 0x50);
    c.settle();
    EXPECT_EQ(c.port_in(8, 0x23), 0xAAu);
    c.port_out(8, 0x23, 0x2A);  // a write: the capture keeps the value first read
    c.port_out(8, 0x22, 0x50);
    EXPECT_EQ(c.port_in(8, 0x23), 0x2Au);
    EXPECT_EQ(c.port_in(8, 0x80), 0x12u);
    c.port_out(32, 0xCF8, 0x80001800);
    EXPECT_EQ(c.port_in(16, 0xCFC), 0x8086u);
    EXPECT_EQ(c.rdmsr(0, 0x1B), 0xFEE00900u);
    SimMachine m = reload(c, "cap1.toml");
    ASSERT_EQ(m.indexed.size(), 1u);
    EXPECT_EQ(m.indexed[0].index_port, 0x22);
    EXPECT_EQ(m.indexed[0].data_port, 0x23);
    EXPECT_EQ(m.indexed[0].regs.at(0x50), 0xAAu);
    EXPECT_EQ(m.ports.at(0x80), 0x12u);
    ASSERT_EQ(m.pci.size(), 1u);
    EXPECT_EQ(m.pci[0].at.dev, 3);
    EXPECT_EQ(m.pci[0].config[0], 0x86);
    EXPECT_EQ(m.pci[0].config[1], 0x80);
    EXPECT_EQ(m.msrs.at(0x1B), 0xFEE00900u);
    EXPECT_EQ(m.generation, 586);
}

// Every CPU read comes back with what it read: the lowest CPU read gives
// [msr], the others their own values where they differ.
TEST(Capture, EveryCpuReadWithItsOwnMsrs) {
    auto sim = std::make_unique<SimMachine>();
    sim->generation = 586;
    sim->cpu_count = 8;
    sim->msrs = {{0x3A, 5}, {0x1A0, 0x89}};
    sim->cpu_msrs[6][0x3A] = 4;
    sim->cpu_msrs[7][0x1A0] = 0x8000000000000089ull;
    CaptureMachine c(std::move(sim), "test");
    for (int cpu : {2, 6, 7}) {
        c.rdmsr(cpu, 0x3A);
        c.rdmsr(cpu, 0x1A0);
    }
    SimMachine m = reload(c, "cpus.toml");
    EXPECT_EQ(m.cpu_count, 8);
    for (int cpu : {2, 6, 7})
        for (uint32_t msr : {0x3Au, 0x1A0u}) EXPECT_EQ(m.rdmsr(cpu, msr), c.rdmsr(cpu, msr)) << cpu << " " << msr;
    EXPECT_EQ(m.cpu_msrs.size(), 2u);  // CPU 2 is the common set
}

// The generation: the highest that ran what ran and lacks what faulted.
TEST(Capture, GenerationFromWhatRanAndWhatFaulted) {
    struct Case {
        int sim_generation;
        int expected;
    } cases[] = {{586, 586}, {486, 486}, {386, 386}};
    OpcodeHandler old = set_invalid_opcode_handler(throw_fault);
    for (const Case& k : cases) {
        auto sim = std::make_unique<SimMachine>();
        sim->generation = k.sim_generation;
        CaptureMachine c(std::move(sim), "test");
        try {
            c.read_cr0();
            c.wbinvd();
            c.rdmsr(0, 0x10);
        } catch (const Fault&) {
        }
        EXPECT_EQ(reload(c, "gen.toml").generation, k.expected) << k.sim_generation;
    }
    set_invalid_opcode_handler(old);
}
