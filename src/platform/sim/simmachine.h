// The simulated PC: a machine described by a TOML file, with a trace of
// every hardware access and an optional state file kept between runs. The
// emulator is simmachine.cpp; the reading of the machine file and of the
// lspci dumps it names (load, check, open_sim_machine) is machinefile.cpp.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "platform/sim/simboard.h"
#include "platform/sim/statefile.h"

// Each problem of a machine file: the file (the machine file or a dump it
// names), the line (0: the whole file) and what is wrong.
using MachineProblems = std::function<void(const std::string& file, int line, const std::string& text)>;

// The emulator: reaches the registers of its SimBoard as a Machine.
class SimMachine : public Machine, public SimBoard {
public:
    SimMachine() = default;
    ~SimMachine() override;

    // Reads the machine file; false with err set when it is unusable.
    bool load(const std::string& path, MachineError& err);
    // Every problem of the machine file, each section and entry read on
    // past the first (--check); false when the file is not there.
    static bool check(const std::string& path, const MachineProblems& problems);
    // Takes the state file for this run (locked until finish) and reads it.
    bool load_state(const std::string& path, MachineError& err) { return state_.load(path, *this, err); }
    // Opens the trace for appending; false when it cannot be written.
    bool set_trace(const std::string& path, std::string& why);

    uint32_t port_in(int width, uint16_t port) override;
    void port_out(int width, uint16_t port, uint32_t value) override;
    void settle() override;
    uint32_t mem_in(int width, const MemAddr& a) override;
    void mem_out(int width, const MemAddr& a, uint32_t value) override;
    uint64_t bar_size(const PciAddress& pci, int bar, uint64_t base) override;
    std::vector<int> cpus() override;
    CpuIdentity cpu_identity() override { return {cpu_vendor, cpu_family}; }
    uint64_t rdmsr(int cpu, uint32_t msr) override;
    void wrmsr(int cpu, uint32_t msr, uint64_t value) override;
    uint32_t config_read(const PciAddress& a, unsigned offset, int width) override;
    void config_write(const PciAddress& a, unsigned offset, int width, uint32_t value) override;
    std::vector<PciAddress> pci_functions() override;
    unsigned config_size(const PciAddress& a) override;
    std::vector<uint8_t> config_space(const PciAddress& a) override;
    uint32_t read_cr0() override;
    void write_cr0(uint32_t value) override;
    uint16_t smsw() override;
    void wbinvd() override;
    void invd() override;
    uint32_t pushf_cli() override;
    void popf(uint32_t flags) override;
    void cli() override;
    void sti() override;
    uint32_t flags_roundtrip(uint32_t value) override;
    Gdtr sgdt() override;
    void lgdt(const Gdtr& gdtr, const uint8_t* table, std::size_t len) override;
    void enter_flat() override;
    void read_mem(int width, uint32_t from, uint32_t to) override;
    uint8_t peek(uint32_t linear) override;
    void breakpoint() override;
    bool flat_native() const override { return false; }
    bool finish(std::string& error) override;

private:
    bool load(const std::string& path, MachineError& err, const MachineProblems* all);
    bool missing_ = false;  // the machine file is not there
    // The accesses of every register read (flags, ports, pause) test trace_
    // before the call: the call alone costs about what their work does.
    void trace(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    uint32_t kbc_in(uint16_t port);
    void kbc_out(uint16_t port, uint8_t v);
    SimPci* pci_function(const PciAddress& a);
    uint32_t config_get(const PciAddress& a, unsigned offset, int width);
    SimMemory* region(uint64_t phys);

    FILE* trace_ = nullptr;
    std::string trace_path_;
    StateFile state_;
    bool via_ports_ = false;  // a configuration access of CF8h/CFCh: traced as the port access
    // 8042: a byte waiting in the output buffer, and a command waiting for its data byte
    bool kbc_out_full_ = false;
    uint8_t kbc_out_byte_ = 0;
    uint8_t kbc_pending_cmd_ = 0;
    Gdtr gdtr_;
    std::vector<uint8_t> gdt_mem_;
};

std::unique_ptr<Machine> open_sim_machine(const std::string& path, const std::string& trace,
                                          const std::string& state, MachineError& err);
