#include "platform/linux/hwmachine.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/io.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "cpulist/cpulist.h"
#include "messages/messages.h"
#include "platform/cp437.h"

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

HwMachine::HwMachine(const HwOptions& o) : opt_(o) {}

HwMachine::~HwMachine() {
    for (auto& [key, f] : pci_)
        if (f.fd >= 0) close(f.fd);
    for (auto& [cpu, f] : msr_)
        if (f.fd >= 0) close(f.fd);
    const long page = sysconf(_SC_PAGESIZE);
    for (auto& [key, p] : pages_) munmap(p.at, static_cast<std::size_t>(page));
}

void HwMachine::refuse(const std::string& what) {
    raise_notice(Notice::cause, what);
    raise_invalid_opcode();
}

int request_port_rights(bool all_ports) {
    const int r = all_ports ? iopl(3) : ioperm(0, 0x400, 1);
    return r == 0 ? 0 : errno;
}

std::string HwMachine::lockdown() const { return kernel_lockdown(opt_.sysfs); }

std::string kernel_lockdown(const std::string& sysfs) {
    std::ifstream in(sysfs + "/kernel/security/lockdown");
    std::string line;
    std::getline(in, line);
    const std::size_t lb = line.find('['), rb = line.find(']', lb);
    if (lb == std::string::npos || rb == std::string::npos) return {};
    const std::string level = line.substr(lb + 1, rb - lb - 1);
    return level == "none" ? std::string() : level;
}

// Why the kernel refused a request with errno err. Lockdown refuses with
// EPERM; EACCES comes from a file's permissions.
std::string HwMachine::cause(int err) const {
    if (err == kNotRegular) return message(Msg::CauseNoRegularFile);
    const std::string level = err == EPERM ? lockdown() : std::string();
    if (!level.empty()) return message(Msg::CauseLockdown, {level});
    // root is refused by the kernel itself (a capability dropped, a policy)
    if ((err == EPERM || err == EACCES) && !opt_.root) return message(Msg::CauseNoRoot);
    if (err == EPERM) return message(Msg::CauseRefusedToRoot);
    if (err == ENOSYS) return message(Msg::CauseNoPortIo);
    return message(Msg::CauseErrno, {std::to_string(err), std::strerror(err)});
}

// ioperm covers the ports below 400h, iopl all of them.
void HwMachine::need_port(uint16_t port) {
    const RightsHeld need = port < 0x400 ? RightsHeld::below_400h : RightsHeld::all;
    if (rights_ >= need) return;
    const int err = opt_.rights(need == RightsHeld::all);
    if (err != 0)
        raise_refusal(Msg::PortRefused, {hex(port, 4), cause(err)});
    rights_ = need;
}

std::string HwMachine::pci_path(const PciAddress& a) const {
    return opt_.sysfs + "/bus/pci/devices/" + pci_sysfs_name(a) + "/config";
}

// Closes the config files kept open, so that a PC of hundreds of functions
// leaves descriptors for the description file and its includes.
void HwMachine::close_configs() {
    for (auto& [at, f] : pci_) {
        if (f.fd < 0) continue;
        close(f.fd);
        f.fd = -1;
        f.opened = Opened::nothing;
    }
    open_configs_ = 0;
}

// Opens a config file. At most kKeptOpen stay open; with every descriptor
// taken (a low limit) the kept ones are closed and it is tried again.
int HwMachine::open_config(const std::string& path, bool write) {
    // O_NONBLOCK: a FIFO standing in for the file must not block the run
    const int flags = (write ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC;
    if (open_configs_ >= kKeptOpen) close_configs();
    int fd = open(path.c_str(), flags);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
        close_configs();
        fd = open(path.c_str(), flags);
    }
    if (fd >= 0) ++open_configs_;
    return fd;
}

// The config file of a function, opened for reading at its first access and
// once more for writing at its first write, then kept. error holds the
// errno of a failed open (ENOENT: no such device).
HwMachine::PciFile& HwMachine::pci_file(const PciAddress& a, bool write) {
    PciFile& f = pci_[a];
    const Opened level = write ? Opened::writing : Opened::reading;
    if (f.opened >= level) return f;
    const int fd = open_config(pci_path(a), write);
    f.opened = level;
    if (fd < 0) {
        f.error = errno;
        return f;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        --open_configs_;
        f.error = kNotRegular;
        return f;
    }
    if (f.fd >= 0) {
        close(f.fd);
        --open_configs_;
    }
    f.fd = fd;
    f.error = 0;
    return f;
}

// Bytes sysfs does not serve are shown as all ones, said once per device.
void HwMachine::pci_warn(const PciAddress& a, PciFile& f, const std::string& what) {
    if (f.warned) return;
    f.warned = true;
    raise_notice(Notice::warning, message(Msg::PciWarning, {pci_text(a), what}));
}

// Said once: the extended form of the CF8h address reaches offsets from
// 100h on only where the chipset has it enabled.
void HwMachine::extended_by_ports(unsigned offset) {
    if (offset < kPciConfigSize || extended_said_) return;
    extended_said_ = true;
    char at[12];
    std::snprintf(at, sizeof at, "%03X", offset);
    std::string line;
    for (char c : message(Msg::ExtendedByPorts, {at})) cp437_to_utf8(static_cast<unsigned char>(c), line);
    std::fprintf(stderr, "%s\n", line.c_str());
}

// The kernel does its own locking of configuration space. The ports reach
// domain 0 only: other domains are read from sysfs even with REGMILL_PCI=ports.
uint32_t HwMachine::config_read(const PciAddress& a, unsigned offset, int width) {
    const uint32_t ones = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    if (opt_.pci_ports && a.domain == 0) {
        extended_by_ports(offset);
        need_port(0xCF8);
        outl(pci_cf8(a, offset), 0xCF8);
        const uint16_t data = static_cast<uint16_t>(0xCFC + (offset & 3));
        return (width == 8 ? inb(data) : width == 16 ? inw(data) : inl(data)) & ones;
    }
    PciFile& f = pci_file(a, false);
    if (f.fd < 0) {
        if (f.error != ENOENT) pci_warn(a, f, message(Msg::PciUnreadable, {cause(f.error)}));
        return ones;
    }
    const std::size_t len = static_cast<std::size_t>(width / 8);
    uint32_t v = 0xFFFFFFFFu;  // what a short read leaves
    const ssize_t n = pread(f.fd, &v, len, static_cast<off_t>(offset));
    if (n < 0) {
        pci_warn(a, f, message(Msg::PciUnreadableFrom, {hex(offset, 2), cause(errno)}));
        return ones;
    }
    // a function of 256 bytes has no extended space: that reads all ones, as on the bus
    if (static_cast<std::size_t>(n) < len && !(n == 0 && offset >= kPciConfigSize))
        pci_warn(a, f, message(Msg::PciNoDataFrom, {hex(offset + static_cast<uint32_t>(n), 2), message(geteuid() != 0 ? Msg::CausePciHeaderOnly : Msg::CauseFileShort)}));
    return v & ones;
}

void HwMachine::pci_refuse(const PciAddress& a, unsigned at, const std::string& why) {
    raise_refusal(Msg::PciNotWritten, {pci_text(a), hex(at, 2), why});
}

void HwMachine::config_write(const PciAddress& a, unsigned offset, int width, uint32_t value) {
    if (opt_.pci_ports && a.domain == 0) {
        extended_by_ports(offset);
        need_port(0xCF8);
        outl(pci_cf8(a, offset), 0xCF8);
        const uint16_t data = static_cast<uint16_t>(0xCFC + (offset & 3));
        if (width == 8) outb(static_cast<unsigned char>(value), data);
        else if (width == 16) outw(static_cast<unsigned short>(value), data);
        else outl(value, data);
        return;
    }
    PciFile& f = pci_file(a, true);
    if (f.error == ENOENT) return;  // no device answers: the write goes nowhere, as on the bus
    if (f.error != 0) pci_refuse(a, offset, cause(f.error));
    const std::size_t len = static_cast<std::size_t>(width / 8);
    const ssize_t n = pwrite(f.fd, &value, len, static_cast<off_t>(offset));
    if (n < 0) pci_refuse(a, offset, cause(errno));
    if (static_cast<std::size_t>(n) < len)
        pci_refuse(a, offset, message(Msg::CauseBytesTaken, {std::to_string(n), std::to_string(len)}));
}

// Every function sysfs lists, in address order (as lspci lists them).
std::vector<PciAddress> HwMachine::pci_functions() {
    std::vector<PciAddress> all;
    DIR* d = opendir((opt_.sysfs + "/bus/pci/devices").c_str());
    if (!d) return all;
    while (const dirent* e = readdir(d)) {
        PciAddress a;
        if (parse_pci_address(e->d_name, a)) all.push_back(a);
    }
    closedir(d);
    std::sort(all.begin(), all.end());
    return all;
}

std::vector<uint8_t> HwMachine::config_space(const PciAddress& a) {
    std::vector<uint8_t> bytes(kPciExtendedSize);
    if (opt_.pci_ports && a.domain == 0) {
        for (unsigned at = 0; at < kPciConfigSize; at += 4) {
            const uint32_t v = config_read(a, at, 32);
            for (unsigned i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
        }
        bytes.resize(kPciConfigSize);
        return bytes;
    }
    PciFile& f = pci_file(a, false);
    ssize_t n = f.fd < 0 ? 0 : pread(f.fd, bytes.data(), bytes.size(), 0);
    bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return bytes;
}

unsigned HwMachine::config_size(const PciAddress& a) {
    struct stat st;
    if (stat(pci_path(a).c_str(), &st) != 0) return 0;
    return st.st_size > static_cast<off_t>(kPciConfigSize) ? kPciExtendedSize : kPciConfigSize;
}

uint32_t HwMachine::port_in(int width, uint16_t port) {
    if (pci_port(port)) return config_port_in(width, port);
    need_port(port);
    switch (width) {
        case 8: return inb(port);
        case 16: return inw(port);
        default: return inl(port);
    }
}

void HwMachine::port_out(int width, uint16_t port, uint32_t value) {
    if (pci_port(port)) return config_port_out(width, port, value);
    if (port == 0xCF8 && width == 32 && (value & 0x0F000000u)) extended_by_ports((value >> 16) & 0xF00u);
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

// The CPUs online, as the kernel lists them ("0-3,8"); empty when unreadable.
std::vector<int> HwMachine::cpus() {
    if (online_read_) return online_;
    online_read_ = true;
    std::ifstream in(opt_.sysfs + "/devices/system/cpu/online");
    std::string line;
    std::getline(in, line);
    std::vector<int> list;
    if (parse_cpu_list(line, 1 << 20, list)) online_ = list;
    return online_;
}

// The kernel's reading of CPUID for the first processor: "vendor_id" and
// "cpu family" (decimal, the extended family added).
CpuIdentity HwMachine::cpu_identity() {
    std::ifstream in(opt_.proc + "/cpuinfo");
    CpuIdentity id;
    std::string line;
    bool vendor = false, family = false;
    while ((!vendor || !family) && std::getline(in, line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        const std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
        if (key == "vendor_id" && !vendor) {
            id.vendor = value;
            vendor = true;
        } else if (key == "cpu family" && !family) {
            id.family = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
            family = true;
        }
    }
    return id;
}

// Why CPU cpu's msr device could not be opened.
std::string HwMachine::msr_open_cause(int cpu, int err) {
    const std::vector<int> online = cpus();
    const bool listed = std::find(online.begin(), online.end(), cpu) != online.end();
    const std::string n = std::to_string(cpu);
    if (err == ENOENT && !online.empty() && !listed) return message(Msg::CauseCpuOffline, {n, cpu_list_text(online)});
    // the module makes a device for every CPU online: none for the first, none at all
    const int first = online.empty() ? 0 : online.front();
    if (err == ENOENT && (cpu == first || access(msr_path(first).c_str(), F_OK) != 0))
        return message(Msg::CauseNoMsrModule);
    if (err == ENOENT) return message(Msg::CauseCpuNoDevice, {n, msr_path(cpu)});
    if (err == ENXIO) return message(Msg::CauseNoCpu, {n});
    if (err == EIO) return message(Msg::CauseNoMsrs);
    return cause(err);
}

// A device that cannot be opened ends with code 40; a read it cannot serve
// ends as an instruction the processor lacks would; a refused write with
// code 42. Every message names the CPU.
int HwMachine::msr_fd(int cpu, bool write, uint32_t msr) {
    MsrFile& f = msr_[cpu];
    if (f.fd >= 0 && (f.write || !write)) return f.fd;
    // O_NONBLOCK: a FIFO planted at a stand-in's name must not hang the open
    int fd = open(msr_path(cpu).c_str(), (write ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
        close(fd);
        fd = -1;
        errno = kNotRegular;
    }
    if (fd < 0) {
        const int err = errno;
        const std::string m = hex(msr, 8), n = std::to_string(cpu);
        const std::string why = msr_open_cause(cpu, err);
        if (write) raise_refusal(Msg::MsrNotWritten, {m, n, why});
        // no device (no msr module, no such CPU) or no right: no access to the
        // hardware; only a processor without MSRs ends as the instruction would
        if (err != EIO) raise_refusal(Msg::MsrNotReadableRights, {m, n, why});
        refuse(message(Msg::MsrNotReadable, {m, n, why}));
    }
    if (f.fd >= 0) close(f.fd);
    f.fd = fd;
    f.write = write;
    return fd;
}

// The msr driver answers EIO where the processor raises a fault.
uint64_t HwMachine::rdmsr(int cpu, uint32_t msr) {
    uint64_t v = 0;
    const ssize_t n = pread(msr_fd(cpu, false, msr), &v, 8, static_cast<off_t>(msr));
    if (n == 8) return v;
    const int err = n < 0 ? errno : EIO;
    refuse(message(Msg::MsrNotReadable,
                   {hex(msr, 8), std::to_string(cpu), err == EIO ? message(Msg::CauseNoSuchMsr) : cause(err)}));
}

void HwMachine::wrmsr(int cpu, uint32_t msr, uint64_t value) {
    const ssize_t n = pwrite(msr_fd(cpu, true, msr), &value, 8, static_cast<off_t>(msr));
    if (n == 8) return;
    const int err = n < 0 ? errno : EIO;
    std::string why;
    if (err == EIO) why = message(Msg::CauseMsrRefused);
    else if (err == EPERM && lockdown().empty()) why = message(Msg::CauseMsrWritesLocked);
    else why = cause(err);
    raise_refusal(Msg::MsrNotWritten, {hex(msr, 8), std::to_string(cpu), why});
}

void* map_page(int fd, uint64_t offset, bool write) {
    const long page = sysconf(_SC_PAGESIZE);
    return mmap(nullptr, static_cast<std::size_t>(page), PROT_READ | (write ? PROT_WRITE : 0), MAP_SHARED, fd,
                static_cast<off_t>(offset));
}

// Why from..to may not be reached as memory: it touches System RAM as iomem
// lists it, or iomem cannot be read, so that nothing is known; empty when
// the range is no RAM.
std::string HwMachine::ram_cause(uint64_t from, uint64_t to) {
    const std::string iomem = opt_.proc + "/iomem";
    if (!ram_known_) {
        std::ifstream in(iomem);
        if (!in) return message(Msg::CauseIomemUnreadable, {iomem});
        std::string line;
        while (std::getline(in, line)) {
            unsigned long long a, b;
            int name = 0;
            if (std::sscanf(line.c_str(), " %llx-%llx : %n", &a, &b, &name) == 2 && name > 0 &&
                line.compare(static_cast<std::size_t>(name), std::string::npos, "System RAM") == 0)
                ram_.emplace_back(a, b);
        }
        ram_known_ = true;
    }
    for (auto [a, b] : ram_)
        if (from <= b && a <= to) return message(Msg::CauseInRam, {iomem});
    return {};
}

// The register's bytes in a mapping of its page, every refusal before any
// access: lockdown, System RAM, no rights, no such file, a range the kernel
// forbids (STRICT_DEVMEM). A BAR's register is reached through the
// function's resource file, any other through mem.
volatile void* HwMachine::mem_at(int width, const MemAddr& a, bool write) {
    char where[80];
    std::snprintf(where, sizeof where, "%016llXh", static_cast<unsigned long long>(a.phys));
    std::string what = where;
    std::string path = opt_.dev + "/mem";
    uint64_t at = a.phys;
    if (a.bar >= 0) {
        path = opt_.sysfs + "/bus/pci/devices/" + pci_sysfs_name(a.pci) + "/resource" + std::to_string(a.bar);
        at = a.offset;
        what = message(Msg::MemBarPlace, {what, pci_text(a.pci), std::to_string(a.bar), hex(static_cast<uint32_t>(a.offset), 1)});
    }
    auto refuse_mem = [&](const std::string& why) {
        raise_refusal(Msg::MemRefused, {what, why});
    };
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    const auto key = std::make_pair(path, at - at % page);
    // every register, not only the first of a page: a page may hold RAM
    // beside a device's registers
    if (const std::string ram = ram_cause(a.phys, a.phys + static_cast<uint64_t>(width / 8) - 1); !ram.empty())
        refuse_mem(ram);
    auto it = pages_.find(key);
    if (it == pages_.end() || (write && !it->second.write)) {
        if (const std::string level = lockdown(); !level.empty()) refuse_mem(message(Msg::CauseLockdown, {level}));
        const int fd = open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_SYNC | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) refuse_mem(errno == ENOENT ? message(Msg::CauseNoSuchFile, {path}) : cause(errno));
        struct stat st;
        if (fstat(fd, &st) != 0 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
            close(fd);
            refuse_mem(cause(kNotRegular));
        }
        // a regular file (a resource file, or what stands in for mem) ends somewhere: no mapping past it
        if (S_ISREG(st.st_mode) &&
            static_cast<uint64_t>(st.st_size) < at + static_cast<uint64_t>(width / 8)) {
            close(fd);
            refuse_mem(message(Msg::CausePastEnd, {path}));
        }
        void* p = opt_.map(fd, key.second, write);
        const int err = errno;
        close(fd);  // the mapping stays
        if (p == MAP_FAILED)
            refuse_mem(err == EPERM ? message(Msg::CauseStrictDevmem) : cause(err));
        if (it != pages_.end()) munmap(it->second.at, static_cast<std::size_t>(page));
        it = pages_.insert_or_assign(key, MemPage{p, write}).first;
    }
    return static_cast<volatile uint8_t*>(it->second.at) + at % page;
}

// One load or store of exactly the width: a device register may answer a
// narrower or wider one differently, or not at all.
uint32_t HwMachine::mem_in(int width, const MemAddr& a) {
    volatile void* p = mem_at(width, a, false);
    switch (width) {
        case 8: return *static_cast<volatile uint8_t*>(p);
        case 16: return *static_cast<volatile uint16_t*>(p);
        default: return *static_cast<volatile uint32_t*>(p);
    }
}

void HwMachine::mem_out(int width, const MemAddr& a, uint32_t value) {
    volatile void* p = mem_at(width, a, true);
    switch (width) {
        case 8: *static_cast<volatile uint8_t*>(p) = static_cast<uint8_t>(value); break;
        case 16: *static_cast<volatile uint16_t*>(p) = static_cast<uint16_t>(value); break;
        default: *static_cast<volatile uint32_t*>(p) = value; break;
    }
}

// From the function's resource file: one line a BAR, "start end flags";
// 200h in the flags marks memory.
uint64_t HwMachine::bar_size(const PciAddress& pci, int bar, uint64_t) {
    std::ifstream in(opt_.sysfs + "/bus/pci/devices/" + pci_sysfs_name(pci) + "/resource");
    std::string line;
    for (int i = 0; i <= bar && std::getline(in, line); ++i) {
        unsigned long long start = 0, end = 0, flags = 0;
        if (i < bar) continue;
        if (std::sscanf(line.c_str(), "%llx %llx %llx", &start, &end, &flags) != 3) return 0;
        return (flags & 0x200) && end > start ? end - start + 1 : 0;
    }
    return 0;
}

uint32_t HwMachine::read_cr0() { refuse(message(Msg::Cr0NotReachable)); }
void HwMachine::write_cr0(uint32_t) { refuse(message(Msg::Cr0NotReachable)); }
void HwMachine::wbinvd() { refuse(message(Msg::WbinvdNotRunnable)); }
void HwMachine::invd() { refuse(message(Msg::InvdNotRunnable)); }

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

void syslog_notice(const std::string& line) {
    openlog("regmill", LOG_PID, LOG_USER);
    syslog(LOG_NOTICE, "%s", line.c_str());
    closelog();
}

// Who wrote: the user the process runs as, and who asked sudo for it.
void HwMachine::note_write(const std::string& what) {
    std::string who = "uid=" + std::to_string(getuid());
    if (const char* sudo = std::getenv("SUDO_USER"); sudo && *sudo) who += " sudo_user=" + std::string(sudo);
    opt_.log(who + " " + what);
}

HwOptions hw_options() {
    HwOptions o;
    const char* pci = std::getenv("REGMILL_PCI");
    const char* sysfs = std::getenv("REGMILL_SYSFS");
    const char* dev = std::getenv("REGMILL_DEV");
    const char* proc = std::getenv("REGMILL_PROC");
    if (proc && *proc) o.proc = proc;
    o.pci_ports = pci && std::string(pci) == "ports";
    if (sysfs && *sysfs) o.sysfs = sysfs;
    if (dev && *dev) o.dev = dev;
    // the real machine's writes are logged; those to stand-in folders are not
    o.note_writes = !(sysfs && *sysfs) && !(dev && *dev) && !(proc && *proc);
    return o;
}

std::unique_ptr<Machine> open_hw_machine() { return std::make_unique<HwMachine>(hw_options()); }
