// A machine that passes every access to another one and notes what it
// answered, so that a simulated-PC machine file can reproduce the run.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/machine.h"

// Whether the machine file can be written, found out before the run.
std::string capture_problem(const std::string& path);

class CaptureMachine : public Machine {
public:
    CaptureMachine(std::unique_ptr<Machine> inner, std::string source);

    uint32_t port_in(int width, uint16_t port) override;
    void port_out(int width, uint16_t port, uint32_t value) override;
    void settle() override { inner_->settle(); }
    uint32_t mem_in(int width, const MemAddr& a) override;
    void mem_out(int width, const MemAddr& a, uint32_t value) override;
    uint64_t bar_size(const PciAddress& pci, int bar, uint64_t base) override;
    std::vector<int> cpus() override { return inner_->cpus(); }
    CpuIdentity cpu_identity() override {
        cpu_ = inner_->cpu_identity();
        return cpu_;
    }
    uint64_t rdmsr(int cpu, uint32_t msr) override;
    void wrmsr(int cpu, uint32_t msr, uint64_t value) override;
    uint32_t config_read(const PciAddress& a, unsigned offset, int width) override;
    void config_write(const PciAddress& a, unsigned offset, int width, uint32_t value) override;
    std::vector<PciAddress> pci_functions() override { return inner_->pci_functions(); }
    unsigned config_size(const PciAddress& a) override { return inner_->config_size(a); }
    std::vector<uint8_t> config_space(const PciAddress& a) override;
    uint32_t read_cr0() override;
    void write_cr0(uint32_t value) override;
    uint16_t smsw() override;
    void wbinvd() override;
    void invd() override;
    uint32_t pushf_cli() override { return inner_->pushf_cli(); }
    void popf(uint32_t flags) override { inner_->popf(flags); }
    void cli() override { inner_->cli(); }
    void sti() override { inner_->sti(); }
    uint32_t flags_roundtrip(uint32_t value) override;
    Gdtr sgdt() override { return inner_->sgdt(); }
    void lgdt(const Gdtr& gdtr, const uint8_t* table, std::size_t len) override { inner_->lgdt(gdtr, table, len); }
    void enter_flat() override;
    void read_mem(int width, uint32_t from, uint32_t to) override { inner_->read_mem(width, from, to); }
    uint8_t peek(uint32_t linear) override;
    void breakpoint() override { inner_->breakpoint(); }
    bool flat_native() const override { return inner_->flat_native(); }
    bool finish(std::string& error) override { return inner_->finish(error); }
    bool notes_writes() const override { return inner_->notes_writes(); }
    void note_write(const std::string& what) override { inner_->note_write(what); }

    // Writes the machine file and, beside it, one lspci-style dump a PCI
    // function; false with the file that could not be written.
    bool save(const std::string& path, std::string& why) const;

private:
    // An index port and a data port: a data read right after an index write.
    struct Chip {
        uint16_t index_port, data_port;
        int width;
        std::map<uint32_t, uint32_t> regs;
    };
    // A memory-mapped select register and its data register, as an I/O
    // APIC has: a data read right after a select write, a little above it.
    struct Window {
        uint64_t select, data;
        int width;
        std::map<uint32_t, uint32_t> regs;  // by the select's low byte, first value read
        uint64_t base() const { return select < data ? select : data; }
        uint64_t end() const { return (select < data ? data : select) + static_cast<uint64_t>(width / 8); }
    };
    // Configuration bytes of one PCI function, all of them as first read;
    // -1 where the machine served none.
    struct PciBytes {
        std::array<int16_t, kPciExtendedSize> bytes;
        unsigned size = kPciConfigSize;
    };

    // Generations 86..586 that the run's answers and faults allow.
    int generation() const;
    bool special_port(uint16_t port) const;
    // A function's bytes, taken whole at its first access; nullptr when it is not there.
    PciBytes* touch(const PciAddress& a);
    void pci_read(const PciAddress& a, unsigned offset, int width, uint32_t v);
    Chip* chip_with_data(uint16_t port);
    Window* window_with_data(uint64_t phys);
    bool in_window(uint64_t phys) const;
    bool in_bar(uint64_t phys) const;
    void window_text(std::ostream& t) const;
    std::string text(const std::string& name) const;  // name: the machine file's, without folder and extension
    std::string msr_text() const;
    void memory_text(std::ostream& t) const;
    // Runs op, an instruction of generation `need` on; one that faults never returns.
    template <typename F>
    auto attempt(int need, F op) {
        pending_ = need;
        auto r = op();
        pending_ = 0;
        if (need > needs_) needs_ = need;
        return r;
    }

    std::unique_ptr<Machine> inner_;
    std::string source_;
    std::vector<Chip> chips_;
    CpuIdentity cpu_;                             // as a FOR CPU line asked for it
    std::map<uint16_t, uint32_t> ports_;          // first value read from a plain port
    std::map<uint16_t, uint32_t> written_;        // last value written to each port
    std::map<PciAddress, PciBytes> pci_;
    std::map<int, std::map<uint32_t, uint64_t>> msrs_;  // by CPU, first value read
    std::map<uint64_t, uint8_t> mem_;             // first value read at each physical address
    std::vector<Window> windows_;
    std::map<uint64_t, uint32_t> mem_written_;    // last value written at each address accessed
    bool last_was_mem_out_ = false;
    uint64_t last_mem_out_ = 0;
    int last_mem_out_width_ = 0;
    std::map<uint64_t, uint64_t> bars_;           // a memory BAR's address and size
    bool last_was_out_ = false;
    uint16_t last_out_port_ = 0;
    uint32_t cf8_ = 0;
    bool kbc_d0_ = false, kbc_seen_ = false;
    int kbc_status_reads_ = 0, kbc_busy_reads_ = 0;
    uint8_t kbc_output_ = 0;
    bool bios_seen_ = false;
    uint8_t bios_ = 0;
    bool cr0_seen_ = false, smsw_seen_ = false;
    uint32_t cr0_ = 0;
    uint16_t smsw_ = 0;
    int needs_ = 86;      // the lowest generation that ran every instruction that ran
    int pending_ = 0;     // the generation the instruction under way needs; set after a fault
    std::vector<std::pair<uint32_t, uint32_t>> flags_;  // flags written and read back
};
