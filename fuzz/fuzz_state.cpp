// libFuzzer target over the simulated PC's machine file and state file. The
// input is cut at a line "%%" into the machine file and a state file. What
// loads is saved, loaded again and saved again: the two saves must agree,
// and a state file the program wrote must load.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "fixture.h"
#include "platform/sim/simmachine.h"

namespace {

std::string read_state(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Loads the machine with the state file and saves the state at the end.
bool load_and_save(const std::string& machine, const std::string& state) {
    MachineError err;
    std::unique_ptr<Machine> m = open_sim_machine(machine, "", state, err);
    if (!m) return false;
    std::string why;
    if (!m->finish(why)) __builtin_trap();  // the folder is writable: a save must work
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> parts = split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 2);
    const std::string machine = put_file("m.toml", parts[0]);
    const std::string state = put_file("state", parts[1]);
    if (!load_and_save(machine, state)) return 0;
    const std::string first = read_state(state);
    if (!load_and_save(machine, state)) __builtin_trap();  // its own file refused
    if (read_state(state) != first) __builtin_trap();      // not read back as written
    return 0;
}
