#include "platform/machine.h"

#include <cstdlib>

#include "platform/linux/hwmachine.h"
#include "platform/sim/simmachine.h"

namespace {
// Set by the driver; the platform sits below the shared state, so they stay here.
OpcodeHandler g_opcode_handler = nullptr;
RefusalHandler g_refusal_handler = nullptr;
}  // namespace

OpcodeHandler set_invalid_opcode_handler(OpcodeHandler h) {
    OpcodeHandler old = g_opcode_handler;
    g_opcode_handler = h;
    return old;
}

void raise_invalid_opcode() {
    if (g_opcode_handler) g_opcode_handler();
    std::abort();  // a handler must not return
}

RefusalHandler set_refusal_handler(RefusalHandler h) {
    RefusalHandler old = g_refusal_handler;
    g_refusal_handler = h;
    return old;
}

void raise_refusal(const std::string& message, uint16_t code) {
    if (g_refusal_handler) g_refusal_handler(message, code);
    std::abort();  // a handler must not return
}

std::unique_ptr<Machine> open_machine(MachineError& err) {
    const char* m = std::getenv("REGMILL_MACHINE");
    if (m == nullptr || *m == '\0' || std::string(m) == "hw") return open_hw_machine();
    const char* trace = std::getenv("REGMILL_TRACE");
    const char* state = std::getenv("REGMILL_STATE");
    return open_sim_machine(m, trace ? trace : "", state ? state : "", err);
}

void set_machine(Machine* m) { g_machine = m; }
