// libFuzzer target over the real machine's sysfs path, on a folder that
// stands in for /sys (and /dev, /proc): the input is cut at lines "%%" into
// the command (first line) and the description file FUZZ.CFG, then the
// config files of the functions 00:00.0 and 00:1f.3, then the kernel's
// lockdown line, the list of CPUs online, the bytes of CPU 0's msr device
// and those of mem (each missing when its part is empty). Port rights are
// never granted, and a page "mapped" is a copy of the stand-in file's bytes
// in memory of this process, so no input reaches a real port or memory.
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "driver/dispatch.h"
#include "driver/driver.h"
#include "fatal/fatal.h"
#include "fixture.h"
#include "platform/console.h"
#include "platform/linux/hwmachine.h"
#include "platform/machine.h"
#include "platform/textfile.h"
#include "state/state.h"

namespace {

int refuse_rights(bool) { return EPERM; }

// A private page with the stand-in file's bytes; an offset whose low bit of
// the page number is set stands for a range the kernel forbids.
void* copy_map(int fd, uint64_t offset, bool) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    if ((offset / page) % 2 == 1) {
        errno = EPERM;
        return MAP_FAILED;
    }
    void* p = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED && pread(fd, p, page, static_cast<off_t>(offset)) < 0) {
        munmap(p, page);
        return MAP_FAILED;
    }
    return p;
}

// System RAM where a PC has it: the low 640 KiB and above 1 MiB up to 2 GiB.
const char kIomem[] =
    "00000000-0009ffff : System RAM\n000a0000-000fffff : Reserved\n00100000-7fffffff : System RAM\n"
    "fec00000-fec003ff : IOAPIC 0\nfed00000-fed003ff : HPET 0\n";
// BAR 0 of 00:00.0: 4 KiB of memory; BAR 1 I/O ports; BAR 2 none.
const char kResource[] =
    "0x00000000fed10000 0x00000000fed10fff 0x0000000000040200\n"
    "0x000000000000f000 0x000000000000f01f 0x0000000000040101\n"
    "0x0000000000000000 0x0000000000000000 0x0000000000000000\n";

// Writes a stand-in device of size bytes (a hole past the data), or removes it when data is empty.
void put_device(const std::string& name, std::string_view data, off_t size) {
    const std::string path = fixture_dir() + name;
    if (data.empty()) {
        unlink(path.c_str());
        return;
    }
    put_file(name, data);
    if (truncate(path.c_str(), size) != 0) abort();
}

const char* const kFunctions[] = {"sys/bus/pci/devices/0000:00:00.0/config", "sys/bus/pci/devices/0000:00:1f.3/config"};

void make_folders() {
    static bool made = false;
    if (made) return;
    made = true;
    for (const char* f : kFunctions) std::filesystem::create_directories(std::filesystem::path(fixture_dir() + f).parent_path());
    for (const char* d : {"sys/kernel/security", "sys/devices/system/cpu", "dev/cpu/0", "proc"})
        std::filesystem::create_directories(fixture_dir() + d);
    put_file("proc/iomem", kIomem);
    put_file("sys/bus/pci/devices/0000:00:00.0/resource", kResource);
    put_file("sys/bus/pci/devices/0000:00:00.0/resource0", std::string(4096, '\x5a'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    make_folders();
    std::vector<std::string> parts = split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 7);
    std::string& first = parts[0];
    const std::size_t nl = first.find('\n');
    const std::string cmd = first.substr(0, nl);
    put_file("FUZZ.CFG", nl == std::string::npos ? "" : std::string_view(first).substr(nl + 1));
    for (std::size_t i = 0; i < 2; ++i) put_file(kFunctions[i], std::string_view(parts[1 + i]).substr(0, 4096));
    put_file("sys/kernel/security/lockdown", parts[3]);
    put_file("sys/devices/system/cpu/online", parts[4]);
    // the MSRs below 10000h, and the 4 GiB of physical addresses (holes read as zeros)
    put_device("dev/cpu/0/msr", parts[5], 0x10000);
    put_device("dev/mem", parts[6], off_t{1} << 32);

    HwOptions opt;
    opt.sysfs = fixture_dir() + "sys";
    opt.dev = fixture_dir() + "dev";
    opt.proc = fixture_dir() + "proc";
    opt.rights = refuse_rights;
    opt.map = copy_map;
    HwMachine machine(opt);

    std::string out;
    enter_fixture_dir();
    run_command(machine, cmd.empty() ? "SHOW" : cmd, out, out);
    leave_fixture_dir();
    return 0;
}
