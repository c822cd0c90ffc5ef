// MODE INDEX: the register's index, plus BASEADR, goes to the index port,
// its value comes and goes through the data port.
#include "regs/modes/modes.h"

#include "platform/machine.h"
#include "regs/portio.h"
#include "state/state.h"

namespace {

// The register the read cache holds (its value is g.last_value): base plus
// index, and how it was reached. Only read while g.dirty is clear, which a
// new run and every write set, so a run never meets another one's.
struct CachedRegister {
    int32_t key = -1;
    AccessMode mode = Indexmode;
    int32_t index_port = 0, data_port = 0;
    uint8_t width = 0;
};
CachedRegister g_cached;

}  // namespace

// A hit needs the same register reached the same way: mode, ports, base
// plus index and width; anything else would hand one chip's value to another.
int32_t cached_read(uint8_t width, int32_t key, int32_t port_index) {
    const CachedRegister now{key, g.reg_mode, g.index_io_port, g.data_io_port, width};
    const bool hit = !g.dirty && now.key == g_cached.key && now.mode == g_cached.mode &&
                     now.index_port == g_cached.index_port && now.data_port == g_cached.data_port && now.width == g_cached.width;
    if (!hit) {
        setport(width, g.index_io_port, port_index, false);
        mach().settle();
        g.last_value = getport(width, g.data_io_port);
        g.dirty = false;
        g_cached = now;
    }
    return g.last_value;
}

std::string index_data_text(const RegisterAccess& a, std::string_view name) {
    const uint32_t index = static_cast<uint32_t>(a.index) + static_cast<uint32_t>(a.base);
    std::string t = "mode=";
    t.reserve(64);
    t += name;
    t += " ports=";
    t += hex_text(static_cast<uint32_t>(a.index_io_port) & 0xFFFF, 4);
    t += '/';
    t += hex_text(static_cast<uint32_t>(a.data_io_port) & 0xFFFF, 4);
    t += " index=";
    t += hex_text(index, 8);
    t += " width=";
    t += std::to_string(a.width);
    return t;
}

namespace {

int32_t read(int32_t index) { return cached_read(g.port_width_bits, at(index), at(index)); }

void write(int32_t index, int32_t value, bool flush) { setportindex(g.port_width_bits, at(index), value, flush); }

void record(RegisterAccess& a) {
    a.index_io_port = g.index_io_port;
    a.data_io_port = g.data_io_port;
}

std::string journal_text(const RegisterAccess& a) { return index_data_text(a, "INDEX"); }

}  // namespace

extern const ModeRules kIndexMode{Indexmode, "INDEX", Kw::ModeIndex, true, 0, read, write, nullptr, nullptr, nullptr, record, journal_text};
