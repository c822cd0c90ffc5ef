// libFuzzer target over the whole interpreter on the simulated PC. The input
// is cut at lines "%%" into: the command (first line) and the description
// file FUZZ.CFG, then A.CFG and B.CFG for includes, then CMD.TXT for a
// command file. The files live in a folder in memory, rewritten in place.
// A first byte 01h, 02h or 03h (never the start of a command) runs the
// whole program instead, with --capture=OUT.toml into the folder, with
// --diff against a copy of the simulated PC that differs in a few
// registers, or with --json; its output goes to /dev/null.
#include <cstdint>
#include <cstdlib>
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

namespace {

void replace_once(std::string& s, const std::string& from, const std::string& to) {
    const std::size_t at = s.find(from);
    if (at == std::string::npos) abort();
    s.replace(at, from.size(), to);
}

// The whole program on the simulated PC of the folder, with one of its own options.
void run_program(const char* option, const std::string& cmd) {
    std::string program = "regmill", opt = option, file = "FUZZ", command = cmd.empty() ? "SHOW" : cmd;
    char* argv[] = {program.data(), opt.data(), file.data(), command.data(), nullptr};
    regmill_main(4, argv);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silence_std_streams();
    fresh_machine();  // writes machine.toml and the bridge's bytes
    std::string golden(fuzz_machine_text());
    replace_once(golden, "\"50\" = 0x12", "\"50\" = 0x92");
    replace_once(golden, "\"1B\" = 0xFEE00900", "\"1B\" = 0xFEE00800");
    put_file("golden.toml", golden);
    // the whole program runs on the simulated PC only, never on this machine
    if (setenv("REGMILL_MACHINE", (fixture_dir() + "machine.toml").c_str(), 1) != 0) abort();
    for (const char* v : {"REGMILL_STATE", "REGMILL_TRACE", "REGMILL_JOURNAL", "REGMILL_CPU", "REGMILL_PCI", "CHIPSET"})
        unsetenv(v);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* option = nullptr;
    if (size > 0 && data[0] >= 1 && data[0] <= 3) {
        static const char* const kOptions[] = {"--capture=OUT.toml", "--diff=golden.toml", "--json"};
        option = kOptions[data[0] - 1];
        ++data;
        --size;
    }
    std::vector<std::string> parts = split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 4);
    std::string& first = parts[0];
    std::size_t nl = first.find('\n');
    std::string cmd = first.substr(0, nl);
    put_file("FUZZ.CFG", nl == std::string::npos ? "" : std::string_view(first).substr(nl + 1));
    put_file("A.CFG", parts[1]);
    put_file("B.CFG", parts[2]);
    put_file("CMD.TXT", parts[3]);

    if (option) {
        if (cmd.find('\0') != std::string::npos) return 0;  // not a value an argument can hold
        enter_fixture_dir();
        run_program(option, cmd);
        leave_fixture_dir();
        return 0;
    }

    std::string out;
    enter_fixture_dir();
    run_command(fresh_machine(), cmd.empty() ? "SHOW" : cmd, out, out);
    leave_fixture_dir();
    return 0;
}
