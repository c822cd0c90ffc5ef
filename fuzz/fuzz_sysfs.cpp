// libFuzzer target over the real machine's sysfs path, on a folder that
// stands in for /sys (and /dev, /proc): the input is cut at lines "%%" into
// the command (first line) and the description file FUZZ.CFG, then the
// config files of the functions 00:00.0 and 00:1f.3, then the kernel's
// lockdown line and the list of CPUs online. Port rights are never granted
// and no page is mapped, so no input reaches a real port or memory.
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/mman.h>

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

void* refuse_map(int, uint64_t, bool) {
    errno = EPERM;
    return MAP_FAILED;
}

const char* const kFunctions[] = {"sys/bus/pci/devices/0000:00:00.0/config", "sys/bus/pci/devices/0000:00:1f.3/config"};

void make_folders() {
    static bool made = false;
    if (made) return;
    made = true;
    for (const char* f : kFunctions) std::filesystem::create_directories(std::filesystem::path(fixture_dir() + f).parent_path());
    for (const char* d : {"sys/kernel/security", "sys/devices/system/cpu", "dev/cpu/0", "proc"})
        std::filesystem::create_directories(fixture_dir() + d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    make_folders();
    std::vector<std::string> parts = split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 5);
    std::string& first = parts[0];
    const std::size_t nl = first.find('\n');
    const std::string cmd = first.substr(0, nl);
    put_file("FUZZ.CFG", nl == std::string::npos ? "" : std::string_view(first).substr(nl + 1));
    for (std::size_t i = 0; i < 2; ++i) put_file(kFunctions[i], std::string_view(parts[1 + i]).substr(0, 4096));
    put_file("sys/kernel/security/lockdown", parts[3]);
    put_file("sys/devices/system/cpu/online", parts[4]);

    HwOptions opt;
    opt.sysfs = fixture_dir() + "sys";
    opt.dev = fixture_dir() + "dev";
    opt.proc = fixture_dir() + "proc";
    opt.rights = refuse_rights;
    opt.map = refuse_map;
    HwMachine machine(opt);

    g = State{};
    std::string out;
    ConsoleOptions o;
    o.capture = &out;
    o.error_capture = &out;
    o.in_fd = -1;  // no keys: a read ends like the end of input
    Console console(o);
    set_console(&console);
    set_machine(&machine);
    set_invalid_opcode_handler(int06);
    set_refusal_handler(errorexit);
    set_notice_handler(machine_notice);
    g.umleitung = true;
    g.cpus = {0};
    g.cfgname = "FUZZ";
    TextFile none;
    enter_fixture_dir();
    try {
        ExecNxtCmd(none, cmd.empty() ? "SHOW" : cmd);
    } catch (const ProgramExit&) {
    }
    leave_fixture_dir();
    set_machine(nullptr);
    set_console(nullptr);
    return 0;
}
