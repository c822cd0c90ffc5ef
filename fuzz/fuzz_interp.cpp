// libFuzzer target over the whole interpreter on the simulated PC. The input
// is cut at lines "%%" into: the command (first line) and the description
// file FUZZ.CFG, then A.CFG and B.CFG for includes, then CMD.TXT for a
// command file. The files live in a folder in memory, rewritten in place.
#include <cstdint>
#include <string>

#include "driver/dispatch.h"
#include "driver/driver.h"
#include "fatal/fatal.h"
#include "fixture.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/sim/simmachine.h"
#include "platform/textfile.h"
#include "state/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> parts = split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 4);
    std::string& first = parts[0];
    std::size_t nl = first.find('\n');
    std::string cmd = first.substr(0, nl);
    put_file("FUZZ.CFG", nl == std::string::npos ? "" : std::string_view(first).substr(nl + 1));
    put_file("A.CFG", parts[1]);
    put_file("B.CFG", parts[2]);
    put_file("CMD.TXT", parts[3]);

    g = State{};
    std::string out;
    ConsoleOptions o;
    o.capture = &out;
    o.error_capture = &out;
    o.in_fd = -1;  // no keys: a read ends like the end of input
    Console console(o);
    set_console(&console);
    set_machine(&fresh_machine());
    set_invalid_opcode_handler(int06);
    g.umleitung = true;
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
