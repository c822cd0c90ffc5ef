// libFuzzer target over the whole interpreter on the simulated PC. The first
// line of an input is the command, the rest the description file.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "driver/dispatch.h"
#include "driver/driver.h"
#include "interp/state.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/sim/simmachine.h"
#include "platform/textfile.h"

namespace {

const char kMachine[] = R"(
[cpu]
generation = 586
cr0 = 0x10
[[indexed]]
index_port = 0x22
data_port = 0x23
registers = { "4E" = 0x81, "50" = 0x12, "51" = 0x34, "53" = 0x00, "C3" = 0x0F }
unlock = { register = "C3", mask = 0xF0, value = 0x10 }
[msr]
"1B" = 0xFEE00900
)";

std::string g_dir;

void set_up() {
    char tmpl[] = "/tmp/regmill-fuzz-XXXXXX";
    g_dir = mkdtemp(tmpl);
    std::ofstream(g_dir + "/m.toml") << kMachine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (g_dir.empty()) set_up();
    std::string in(reinterpret_cast<const char*>(data), size);
    std::size_t nl = in.find('\n');
    std::string cmd = nl == std::string::npos ? in : in.substr(0, nl);
    std::string cfg = nl == std::string::npos ? "" : in.substr(nl + 1);
    if (cmd.size() > 255) cmd.resize(255);
    {
        std::ofstream f(g_dir + "/FUZZ.CFG", std::ios::binary);
        f << cfg;
    }
    g = State{};
    std::string out;
    ConsoleOptions o;
    o.capture = &out;
    o.error_capture = &out;
    o.in_fd = -1;  // no keys: a read ends like the end of input
    Console console(o);
    set_console(&console);
    SimMachine sim;
    MachineError err;
    if (!sim.load(g_dir + "/m.toml", err)) __builtin_trap();
    set_machine(&sim);
    set_invalid_opcode_handler(int06);
    g.umleitung = true;
    g.cfgname = g_dir + "/FUZZ";
    TextFile none;
    try {
        ExecNxtCmd(none, cmd.empty() ? "SHOW" : cmd);
    } catch (const ProgramExit&) {
    }
    set_machine(nullptr);
    set_console(nullptr);
    return 0;
}
