// MODE DIRECT: the register is a port, index plus BASEADR, of the port width.
#include "regs/modes/modes.h"
#include "regs/portio.h"

namespace {

int32_t read(const RegisterReach& r, int32_t index) { return getport(r, r.width, at(r, index)); }

void write(const RegisterReach& r, int32_t index, int32_t value, bool flush) { setport(r, r.width, at(r, index), value, flush); }

bool address(const RegisterReach& r, int32_t index, uint64_t& address, int& digits) {
    address = static_cast<uint32_t>(at(r, index)) & 0xFFFF;
    digits = 4;
    return true;
}

void record(const RegisterReach&, RegisterAccess&) {}

bool reaches_config_ports(const RegisterReach& r, int32_t index) { return config_port(at(r, index)); }

std::string journal_text(const RegisterAccess& a) {
    const uint32_t port = static_cast<uint32_t>(a.index) + static_cast<uint32_t>(a.base);
    return "mode=DIRECT port=" + hex_text(port & 0xFFFF, 4) + " width=" + std::to_string(a.width);
}

}  // namespace

extern const ModeRules kDirectMode{.mode = Direct, .name = "DIRECT", .keyword = Kw::ModeDirect, .read = read, .write = write,
                                   .address = address, .record = record, .journal_text = journal_text,
                                   .register_name = index_name, .reaches_config_ports = reaches_config_ports};
