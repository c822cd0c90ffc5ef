// libFuzzer target over the command line: the first line of the input is the
// CHIPSET variable (unset when empty), every further line one argument, run
// through the whole program on the example board. Output goes to /dev/null.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "fixture.h"

namespace {

// The example board's chipset and processor, short: every run parses it.
const char kMachine[] = R"([cpu]
generation = 586
[[indexed]]
registers = { "50" = 0xAA, "51" = 0x3C, "53" = 0x00, "C3" = 0x0F }
unlock = { register = "C3", mask = 0xF0, value = 0x10 }
[msr]
"1B" = 0xFEE00900
)";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silence_std_streams();
    put_examples();
    put_file("CMDS.TXT", "50\n53=1\nSETR=R\nQ\n");
    setenv("REGMILL_MACHINE", put_file("cmdline.toml", kMachine).c_str(), 1);
    unsetenv("REGMILL_STATE");
    unsetenv("REGMILL_TRACE");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args = {"regmill"};
    std::size_t pos = 0;
    std::string chipset;
    for (bool first = true; pos <= in.size(); first = false) {
        std::size_t end = in.find('\n', pos);
        std::string line = in.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (first) chipset = line;
        else args.push_back(line);
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    if (chipset.find('\0') != std::string::npos) return 0;  // not a value an environment can hold
    if (chipset.empty()) unsetenv("CHIPSET");
    else setenv("CHIPSET", chipset.c_str(), 1);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    enter_fixture_dir();
    regmill_main(static_cast<int>(args.size()), argv.data());
    leave_fixture_dir();
    return 0;
}
