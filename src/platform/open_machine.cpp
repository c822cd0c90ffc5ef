/*
 * Picks the backend from the environment: the real machine by default, otherwise a simulated one
 * built from the named machine file.
 */
#include "platform/open_machine.h"

#include <cstdlib>

#include "platform/linux/hwmachine.h"
#include "platform/sim/simmachine.h"

bool check_machine_file(const std::string& path,
                        const std::function<void(const std::string&, int, const std::string&)>& problem) {
    return SimMachine::check(path, problem);
}

std::unique_ptr<Machine> open_machine(MachineError& err) {
    const char* m = std::getenv("REGMILL_MACHINE");
    // The null test must come first, as building a std::string from null is undefined.
    if (m == nullptr || *m == '\0' || std::string(m) == "hw") return open_hw_machine();
    const char* trace = std::getenv("REGMILL_TRACE");
    const char* state = std::getenv("REGMILL_STATE");
    return open_sim_machine(m, trace ? trace : "", state ? state : "", err);
}
