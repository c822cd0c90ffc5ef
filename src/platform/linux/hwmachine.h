// The real Linux machine: ports by ioperm/iopl, PCI configuration space
// through sysfs, MSRs through the msr device. Privileged instructions are
// never executed: a Linux process runs in protected mode.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/machine.h"

// Asks the kernel for port access, for ports below 400h or for all of them;
// 0 when granted, else the errno.
using PortRights = int (*)(bool all_ports);
int request_port_rights(bool all_ports);

// Maps the page at offset of fd, for reading or also for writing; MAP_FAILED
// with errno set when the kernel refuses.
using MapPage = void* (*)(int fd, uint64_t offset, bool write);
// One line to the system's log (syslog, facility user, priority notice).
using LogLine = void (*)(const std::string& line);
void syslog_notice(const std::string& line);
void* map_page(int fd, uint64_t offset, bool write);

// Where the real machine finds the hardware; the defaults are the system's.
struct HwOptions {
    bool pci_ports = false;                   // CF8h-CFFh go to the real ports, not to sysfs
    std::string sysfs = "/sys";               // PCI devices, CPUs online and the lockdown state
    std::string dev = "/dev";                 // the msr devices (dev/cpu/N/msr) and mem
    std::string proc = "/proc";               // iomem: where System RAM lies
    PortRights rights = request_port_rights;  // asked at the first other port access
    MapPage map = map_page;                   // maps a page of mem or of a resource file
    bool root = geteuid() == 0;               // whether a refusal can be for want of root's rights
    bool note_writes = false;                 // every register write goes to syslog too
    LogLine log = syslog_notice;              // where such a note goes
};

// The options of the environment: REGMILL_PCI, REGMILL_SYSFS, REGMILL_DEV, REGMILL_PROC.
HwOptions hw_options();
// The lockdown level the kernel enforces ("integrity", "confidentiality")
// below sysfs, empty when it enforces none or has no lockdown.
std::string kernel_lockdown(const std::string& sysfs);

// What a PCI function's config file was opened for, in rising order.
enum class Opened : uint8_t { nothing, reading, writing };
// Port rights held, in rising order: none, the ports below 400h (ioperm), all (iopl).
enum class RightsHeld : uint8_t { none, below_400h, all };

class HwMachine : public Machine {
public:
    explicit HwMachine(const HwOptions& o);
    ~HwMachine() override;

    uint32_t port_in(int width, uint16_t port) override;
    void port_out(int width, uint16_t port, uint32_t value) override;
    void settle() override;
    uint32_t mem_in(int width, const MemAddr& a) override;
    void mem_out(int width, const MemAddr& a, uint32_t value) override;
    uint64_t bar_size(const PciAddress& pci, int bar, uint64_t base) override;
    std::vector<int> cpus() override;
    CpuIdentity cpu_identity() override;
    uint64_t rdmsr(int cpu, uint32_t msr) override;
    void wrmsr(int cpu, uint32_t msr, uint64_t value) override;
    uint32_t config_read(const PciAddress& a, unsigned offset, int width) override;
    void config_write(const PciAddress& a, unsigned offset, int width, uint32_t value) override;
    std::vector<PciAddress> pci_functions() override;
    unsigned config_size(const PciAddress& a) override;
    std::vector<uint8_t> config_space(const PciAddress& a) override;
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
    bool notes_writes() const override { return opt_.note_writes; }
    void note_write(const std::string& what) override;

private:
    // One PCI function's config file, opened at its first access and kept.
    struct PciFile {
        int fd = -1;          // -1: not open
        Opened opened = Opened::nothing;  // what the file was last tried for
        int error = 0;        // errno of the last open that failed
        bool warned = false;  // an unreadable part was reported
    };

    bool pci_port(uint16_t port) const { return !opt_.pci_ports && port >= 0xCF8 && port <= 0xCFF; }
    std::string pci_path(const PciAddress& a) const;
    PciFile& pci_file(const PciAddress& a, bool write);
    int open_config(const std::string& path, bool write);
    void close_configs();
    void pci_warn(const PciAddress& a, PciFile& f, const std::string& what);
    [[noreturn]] void pci_refuse(const PciAddress& a, unsigned at, const std::string& why);
    void extended_by_ports(unsigned offset);
    void need_port(uint16_t port);
    std::string lockdown() const;
    static constexpr int kNotRegular = -1;  // an error of our own: the file is a FIFO, a device or a folder
    std::string cause(int err) const;
    [[noreturn]] void refuse(const std::string& what);
    // One CPU's msr device, opened for reading at its first read and once
    // more for writing at its first write.
    struct MsrFile {
        int fd = -1;
        bool write = false;
    };
    int msr_fd(int cpu, bool write, uint32_t msr);
    std::string msr_path(int cpu) const { return opt_.dev + "/cpu/" + std::to_string(cpu) + "/msr"; }
    std::string msr_open_cause(int cpu, int err);
    volatile void* mem_at(int width, const MemAddr& a, bool write);
    std::string ram_cause(uint64_t from, uint64_t to);

    // A page of /dev/mem or of a resource file, mapped at its first access
    // (once more for writing at its first write) and kept for the run.
    struct MemPage {
        void* at = nullptr;
        bool write = false;
    };

    HwOptions opt_;
    RightsHeld rights_ = RightsHeld::none;  // the port rights held
    std::map<PciAddress, PciFile> pci_;
    static constexpr int kKeptOpen = 16;  // config files kept open at most
    int open_configs_ = 0;
    bool extended_said_ = false;  // the line on extended addressing through the real ports
    std::map<int, MsrFile> msr_;
    bool online_read_ = false;
    std::vector<int> online_;  // from sysfs, read once
    std::vector<uint32_t> flush_;
    std::map<std::pair<std::string, uint64_t>, MemPage> pages_;  // by file and page offset
    bool ram_known_ = false;
    std::vector<std::pair<uint64_t, uint64_t>> ram_;  // System RAM ranges of iomem, first and last byte
};

std::unique_ptr<Machine> open_hw_machine();
