/*
 * Holds the process-wide handlers through which a backend reports trouble, and turns accesses to
 * the PCI configuration ports into calls by function and offset. Each setter returns the handler
 * it replaces, so a caller can put it back. Raising an invalid opcode or a refusal aborts if no
 * handler is set or the handler returns; a notice without a handler is dropped.
 */
#include "platform/machine.h"

#include <cstdlib>

namespace {
// Set by the driver; the platform sits below the shared state, so they stay here.
OpcodeHandler g_opcode_handler = nullptr;
RefusalHandler g_refusal_handler = nullptr;
NoticeHandler g_notice_handler = nullptr;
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

void raise_refusal(Msg id, std::initializer_list<std::string_view> args) {
    raise_refusal(message(id, args), exit_code(id));
}

NoticeHandler set_notice_handler(NoticeHandler h) {
    NoticeHandler old = g_notice_handler;
    g_notice_handler = h;
    return old;
}

void raise_notice(Notice kind, const std::string& text) {
    if (g_notice_handler) g_notice_handler(kind, text);
}

void set_machine(Machine* m) { g_machine = m; }

// The last value latched by config_port_out picks the function and offset, so the address must be
// written before the data is read.
uint32_t Machine::config_port_in(int width, uint16_t port) {
    const PciPortAccess a = pci_port_access(cf8_latch_, width, port);
    if (a.kind == PciPortAccess::latch) return cf8_latch_;
    // Shifting a 32-bit value by 32 is undefined, hence the separate case; width 8 gives FFh.
    const uint32_t ones = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    if (a.kind != PciPortAccess::data) return ones;
    return config_read(a.fn, a.offset, width) & ones;
}

void Machine::config_port_out(int width, uint16_t port, uint32_t value) {
    const PciPortAccess a = pci_port_access(cf8_latch_, width, port);
    // An access that is neither latch nor data is dropped.
    if (a.kind == PciPortAccess::latch) cf8_latch_ = value;
    else if (a.kind == PciPortAccess::data) config_write(a.fn, a.offset, width, value);
}
