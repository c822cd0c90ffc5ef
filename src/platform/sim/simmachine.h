// The simulated PC: a machine described by a TOML file, with a trace of
// every hardware access and an optional state file kept between runs.
#pragma once

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "platform/sim/statefile.h"

struct SimIndexed {
    uint16_t index_port = 0x22, data_port = 0x23;
    int width = 8;
    uint32_t def = 0xFF;
    std::map<uint32_t, uint32_t> regs;
    std::set<uint32_t> read_only;
    std::vector<uint8_t> entry_key, exit_key;
    bool has_unlock = false;
    uint32_t unlock_reg = 0, unlock_mask = 0, unlock_value = 0;
    // run-time state
    uint32_t selected = 0;
    bool entered = false;  // the entry key was written
    std::size_t entry_pos = 0, exit_pos = 0;

    bool locked() const;
    void index_written(uint32_t v);
};

struct SimPci {
    int bus = 0, dev = 0, fn = 0;
    std::array<uint8_t, 256> config{};
};
std::string pci_name(const SimPci& d);  // "bb:dd.f"

// Hexadecimal digits only, up to sixteen, the value at most max.
bool parse_hex(std::string_view s, uint64_t& v, uint64_t max);

class SimMachine : public Machine {
public:
    SimMachine() = default;
    ~SimMachine() override;

    // Reads the machine file; false with err set when it is unusable.
    bool load(const std::string& path, MachineError& err);
    // Takes the state file for this run (locked until finish) and reads it.
    bool load_state(const std::string& path, MachineError& err) { return state_.load(path, *this, err); }
    // Opens the trace for appending; false when it cannot be written.
    bool set_trace(const std::string& path);

    uint32_t port_in(int width, uint16_t port) override;
    void port_out(int width, uint16_t port, uint32_t value) override;
    void settle() override;
    uint64_t rdmsr(uint32_t msr) override;
    void wrmsr(uint32_t msr, uint64_t value) override;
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

    // What tests look at.
    int generation = 486;
    bool virtual_mode = false;
    uint32_t cr0 = 0x10;
    uint8_t bios_model = 0xFC;
    uint8_t kbc_output_port = 0xDD;
    bool kbc_stuck = false;
    uint32_t port_default = 0xFF;
    std::map<uint16_t, uint32_t> ports;
    uint8_t port92 = 0;
    std::vector<SimIndexed> indexed;
    std::vector<SimPci> pci;
    std::map<uint32_t, uint64_t> msrs;
    bool interrupts = true;
    bool flat = false;

private:
    // The accesses of every register read (flags, ports, pause) test trace_
    // before the call: the call alone costs about what their work does.
    void trace(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    uint32_t kbc_in(uint16_t port);
    void kbc_out(uint16_t port, uint8_t v);
    SimPci* pci_selected();

    FILE* trace_ = nullptr;
    std::string trace_path_;
    StateFile state_;
    uint32_t cf8_ = 0;
    // 8042: a byte waiting in the output buffer, and a command waiting for its data byte
    bool kbc_out_full_ = false;
    uint8_t kbc_out_byte_ = 0;
    uint8_t kbc_pending_cmd_ = 0;
    Gdtr gdtr_;
    std::vector<uint8_t> gdt_mem_;
};

std::unique_ptr<Machine> open_sim_machine(const std::string& path, const std::string& trace,
                                          const std::string& state, MachineError& err);
