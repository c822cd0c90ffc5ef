#include "platform/linux/hwmachine.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/io.h>
#include <unistd.h>

#include "platform/console.h"

namespace {

// Hexadecimal digits of a port or MSR number for a message.
std::string hex(uint32_t v, int digits) {
    char b[16];
    std::snprintf(b, sizeof b, "%0*X", digits, v);
    return b;
}

bool traced() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 10, "TracerPid:") == 0) return std::atoi(line.c_str() + 10) != 0;
    return false;
}

}  // namespace

HwMachine::HwMachine(bool all_ports, bool pci_ports, int cpu) : all_ports_(all_ports), pci_ports_(pci_ports), cpu_(cpu) {}

HwMachine::~HwMachine() {
    if (msr_fd_ >= 0) close(msr_fd_);
}

void HwMachine::refuse(const std::string& what) {
    con().writeln(what);
    raise_invalid_opcode();
}

void HwMachine::need_port(uint16_t port) {
    if (port >= 0x400 && !all_ports_) refuse("Port " + hex(port, 4) + "h: kein Zugriff (nur Ports unter 400h)");
}

std::string HwMachine::pci_config_path() const {
    char p[64];
    std::snprintf(p, sizeof p, "/sys/bus/pci/devices/0000:%02x:%02x.%x/config", (cf8_ >> 16) & 0xFF, (cf8_ >> 11) & 0x1F,
                  (cf8_ >> 8) & 7);
    return p;
}

// CFCh-CFFh reach the configuration space of the device the latch selects;
// the kernel does its own locking. Other accesses to CF8h-CFBh go nowhere.
uint32_t HwMachine::pci_in(int width, uint16_t port) {
    const uint32_t ones = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    if (port == 0xCF8 && width == 32) return cf8_;
    if (port < 0xCFC || !(cf8_ & 0x80000000u)) return ones;
    int fd = open(pci_config_path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ones;
    uint32_t v = 0;
    const off_t at = static_cast<off_t>((cf8_ & 0xFC) + (port - 0xCFCu));
    ssize_t n = pread(fd, &v, static_cast<std::size_t>(width / 8), at);
    close(fd);
    return n == width / 8 ? v & ones : ones;
}

void HwMachine::pci_out(int width, uint16_t port, uint32_t value) {
    if (port == 0xCF8 && width == 32) {
        cf8_ = value;
        return;
    }
    if (port < 0xCFC || !(cf8_ & 0x80000000u)) return;
    int fd = open(pci_config_path().c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    const off_t at = static_cast<off_t>((cf8_ & 0xFC) + (port - 0xCFCu));
    ssize_t n = pwrite(fd, &value, static_cast<std::size_t>(width / 8), at);
    (void)n;
    close(fd);
}

uint32_t HwMachine::port_in(int width, uint16_t port) {
    if (pci_port(port)) return pci_in(width, port);
    need_port(port);
    switch (width) {
        case 8: return inb(port);
        case 16: return inw(port);
        default: return inl(port);
    }
}

void HwMachine::port_out(int width, uint16_t port, uint32_t value) {
    if (pci_port(port)) return pci_out(width, port, value);
    need_port(port);
    switch (width) {
        case 8: outb(static_cast<unsigned char>(value), port); break;
        case 16: outw(static_cast<unsigned short>(value), port); break;
        default: outl(value, port); break;
    }
}

void HwMachine::settle() {
    asm volatile("pause\n\tpause" ::: "memory");
}

int HwMachine::msr_fd(bool write) {
    if (msr_fd_ >= 0 && (msr_write_ || !write)) return msr_fd_;
    if (msr_fd_ >= 0) close(msr_fd_);
    const std::string dev = "/dev/cpu/" + std::to_string(cpu_) + "/msr";
    msr_fd_ = open(dev.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    msr_write_ = write;
    return msr_fd_;
}

uint64_t HwMachine::rdmsr(uint32_t msr) {
    uint64_t v = 0;
    int fd = msr_fd(false);
    if (fd < 0 || pread(fd, &v, 8, static_cast<off_t>(msr)) != 8) refuse("MSR " + hex(msr, 8) + "h nicht lesbar");
    return v;
}

void HwMachine::wrmsr(uint32_t msr, uint64_t value) {
    int fd = msr_fd(true);
    if (fd < 0 || pwrite(fd, &value, 8, static_cast<off_t>(msr)) != 8)
        refuse("MSR " + hex(msr, 8) + "h nicht schreibbar");
}

uint32_t HwMachine::read_cr0() { refuse("CR0 ist unter Linux nicht zug\x84nglich"); }
void HwMachine::write_cr0(uint32_t) { refuse("CR0 ist unter Linux nicht zug\x84nglich"); }
void HwMachine::wbinvd() { refuse("WBINVD ist unter Linux nicht ausf\x81hrbar"); }
void HwMachine::invd() { refuse("INVD ist unter Linux nicht ausf\x81hrbar"); }

// The caches are displaced by reading a buffer of our own of the same size.
void HwMachine::read_mem(int width, uint32_t from, uint32_t to) {
    const std::size_t bytes = static_cast<std::size_t>(to - from) + 1;
    if (flush_.size() < bytes / 4) flush_.resize(bytes / 4, 1);
    uint32_t sum = 0;
    if (width == 32) {
        for (std::size_t i = 0; i < bytes / 4; ++i) sum += static_cast<volatile uint32_t&>(flush_[i]);
    } else {
        const uint16_t* w = reinterpret_cast<const uint16_t*>(flush_.data());
        for (std::size_t i = 0; i < bytes / 2; ++i) sum += static_cast<const volatile uint16_t&>(w[i]);
    }
    asm volatile("" : : "r"(sum));
}

void HwMachine::breakpoint() {
    if (traced()) raise(SIGTRAP);
}

std::unique_ptr<Machine> open_hw_machine(MachineError& err) {
    const bool all = iopl(3) == 0;
    if (!all && ioperm(0, 0x400, 1) != 0) {
        err.code = 40;
        err.message =
            "Kein Zugriff auf die Hardware: die I/O-Ports brauchen root-Rechte "
            "(REGMILL_MACHINE=Datei w\x84hlt den simulierten PC)";
        return nullptr;
    }
    const char* cpu = std::getenv("REGMILL_CPU");
    const char* pci = std::getenv("REGMILL_PCI");
    return std::make_unique<HwMachine>(all, pci && std::string(pci) == "ports", cpu ? std::atoi(cpu) : 0);
}
