// The real Linux machine: ports by ioperm/iopl, PCI configuration space
// through sysfs, MSRs through the msr device. Privileged instructions are
// never executed: a Linux process runs in protected mode.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"

class HwMachine : public Machine {
public:
    HwMachine(bool all_ports, bool pci_ports, int cpu);
    ~HwMachine() override;

    uint32_t port_in(int width, uint16_t port) override;
    void port_out(int width, uint16_t port, uint32_t value) override;
    void settle() override;
    uint64_t rdmsr(uint32_t msr) override;
    void wrmsr(uint32_t msr, uint64_t value) override;
    uint32_t read_cr0() override;
    void write_cr0(uint32_t value) override;
    uint16_t smsw() override { return 1; }  // protection enable: always set here
    void wbinvd() override;
    void invd() override;
    uint32_t pushf_cli() override { return 0x202; }  // interrupts stay on in user space
    void popf(uint32_t) override {}
    void cli() override {}
    void sti() override {}
    uint32_t flags_roundtrip(uint32_t value) override { return value & ~0x8000u; }
    Gdtr sgdt() override { return {}; }
    void lgdt(const Gdtr&, const uint8_t*, std::size_t) override {}
    void enter_flat() override {}
    void read_mem(int width, uint32_t from, uint32_t to) override;
    uint8_t peek(uint32_t) override { return 0; }
    void breakpoint() override;
    bool flat_native() const override { return true; }
    bool finish(std::string&) override { return true; }

private:
    bool pci_port(uint16_t port) const { return !pci_ports_ && port >= 0xCF8 && port <= 0xCFF; }
    uint32_t pci_in(int width, uint16_t port);
    void pci_out(int width, uint16_t port, uint32_t value);
    std::string pci_config_path() const;
    void need_port(uint16_t port);
    [[noreturn]] void refuse(const std::string& what);
    int msr_fd(bool write);

    bool all_ports_;
    bool pci_ports_;
    int cpu_;
    uint32_t cf8_ = 0;
    int msr_fd_ = -1;
    bool msr_write_ = false;
    std::vector<uint32_t> flush_;
};

std::unique_ptr<Machine> open_hw_machine(MachineError& err);
