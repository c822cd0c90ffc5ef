// MODE DIRECT: the register is a port, index plus BASEADR, of the port width.
#include "regs/modes/modes.h"
#include "regs/portio.h"
#include "state/state.h"

namespace {

int32_t read(int32_t index) { return getport(g.port_width_bits, at(index)); }

void write(int32_t index, int32_t value, bool flush) { setport(g.port_width_bits, at(index), value, flush); }

bool address(int32_t index, uint64_t& address, int& digits) {
    address = static_cast<uint32_t>(at(index)) & 0xFFFF;
    digits = 4;
    return true;
}

void record(RegisterAccess&) {}

std::string journal_text(const RegisterAccess& a) {
    const uint32_t port = static_cast<uint32_t>(a.index) + static_cast<uint32_t>(a.base);
    return "mode=DIRECT port=" + hex_text(port & 0xFFFF, 4) + " width=" + std::to_string(a.width);
}

}  // namespace

extern const ModeRules kDirectMode{Direct, "DIRECT", Kw::ModeDirect, false, 0, read, write, nullptr, address, nullptr, record, journal_text};
