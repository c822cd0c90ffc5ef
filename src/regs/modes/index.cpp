// MODE INDEX: the register's index, plus BASEADR, goes to the index port,
// its value comes and goes through the data port.
#include "regs/modes/modes.h"

#include "platform/machine.h"
#include "regs/portio.h"

namespace {

// The register the read cache holds: base plus index, and how it was
// reached, and its value. Only read while valid, which a new run and every
// write clear, so a run never meets another one's.
struct CachedRegister {
    int32_t key = -1;
    AccessMode mode = Indexmode;
    int32_t index_port = 0, data_port = 0;
    uint8_t width = 0;
};
CachedRegister g_cached;
int32_t g_value = 0;
bool g_valid = false;

}  // namespace

// A hit needs the same register reached the same way: mode, ports, base
// plus index and width; anything else would hand one chip's value to another.
int32_t cached_read(const RegisterReach& r, uint8_t width, int32_t key, int32_t port_index) {
    const CachedRegister now{key, r.mode, r.index_io_port, r.data_io_port, width};
    const bool hit = g_valid && now.key == g_cached.key && now.mode == g_cached.mode &&
                     now.index_port == g_cached.index_port && now.data_port == g_cached.data_port && now.width == g_cached.width;
    if (!hit) {
        setport(r, width, r.index_io_port, port_index, false);
        mach().settle();
        g_value = getport(r, width, r.data_io_port);
        g_valid = true;
        g_cached = now;
    }
    return g_value;
}

int32_t cached_value() { return g_value; }

void forget_cached_read() { g_valid = false; }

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

int32_t read(const RegisterReach& r, int32_t index) { return cached_read(r, r.width, at(r, index), at(r, index)); }

void write(const RegisterReach& r, int32_t index, int32_t value, bool flush) { setportindex(r, r.width, at(r, index), value, flush); }

void record(const RegisterReach& r, RegisterAccess& a) {
    a.index_io_port = r.index_io_port;
    a.data_io_port = r.data_io_port;
}

std::string journal_text(const RegisterAccess& a) { return index_data_text(a, "INDEX"); }

bool reaches_config_ports(const RegisterReach& r, int32_t) { return config_port(r.index_io_port) || config_port(r.data_io_port); }

}  // namespace

extern const ModeRules kIndexMode{.mode = Indexmode, .name = "INDEX", .keyword = Kw::ModeIndex, .index_data = true, .read = read,
                                  .write = write, .record = record, .journal_text = journal_text, .register_name = index_name,
                                  .reaches_config_ports = reaches_config_ports};
