// The machine file of the simulated PC: its TOML, and the lspci dumps it names.
#include "platform/sim/simmachine.h"

#include <bitset>
#include <climits>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include <toml++/toml.h>

#include "text/strops.h"
#include "cpulist/cpulist.h"
#include "messages/messages.h"
#include "platform/paths.h"
#include "platform/safefile.h"
#include "platform/sim/regularfile.h"
#include "platform/textfile.h"

namespace {

// Far above any real machine file or dump of all devices, far below what
// would strain memory.
constexpr std::size_t kMachineLimit = std::size_t{16} << 20;
constexpr std::size_t kDumpLimit = std::size_t{16} << 20;

// Collects the first problem of a machine file as "file:line: text"; with
// all set, every problem, each as it is found.
struct Checker {
    const std::string& path;
    MachineError& err;
    bool failed = false;
    const MachineProblems* all = nullptr;

    bool fail(const toml::source_region& where, const std::string& what) {
        return fail_in(path, static_cast<int>(where.begin.line), what);
    }
    // A problem in another file the machine file names (a PCI dump).
    bool fail_in(const std::string& file, int line, const std::string& what) {
        if (all) (*all)(file, line, what);
        else if (!failed) err.set(Msg::MachineFileLine, {file, std::to_string(line), what});
        failed = true;
        return false;
    }
    bool integer(const toml::node& n, const std::string& name, int64_t lo, int64_t hi, int64_t& out) {
        // the type first: a float must never reach a conversion to an integer
        if (!n.is_integer()) return fail(n.source(), message(Msg::MachineBadValue, {name}));
        const int64_t v = n.as_integer()->get();
        if (v < lo || v > hi) return fail(n.source(), message(Msg::MachineBadValue, {name}));
        out = v;
        return true;
    }
    bool boolean(const toml::node& n, const std::string& name, bool& out) {
        if (!n.is_boolean()) return fail(n.source(), message(Msg::MachineBadValue, {name}));
        out = *n.value<bool>();
        return true;
    }
    bool hexkey(const toml::key& k, const std::string& name, uint64_t max, uint64_t& out) {
        if (!parse_hex(std::string(k.str()), out, max))
            return fail(k.source(), message(Msg::MachineBadKey, {name, k.str()}));
        return true;
    }
    bool bytes(const toml::node& n, const std::string& name, std::vector<uint8_t>& out) {
        const toml::array* a = n.as_array();
        if (!a || a->empty()) return fail(n.source(), message(Msg::MachineBadValue, {name}));
        for (const toml::node& e : *a) {
            int64_t b = 0;
            if (!integer(e, name, 0, 255, b)) return false;
            out.push_back(static_cast<uint8_t>(b));
        }
        return true;
    }
};

// One function of a config file: its heading's bus:device.function, if the
// file has headings, and its configuration space.
struct Dumped {
    bool headed = false;
    bool rows = false;    // the heading is followed by bytes (lspci without -xxx gives none)
    PciAddress at;
    std::array<uint8_t, kPciExtendedSize> config;
    unsigned size = kPciConfigSize;  // 4096 when the dump has rows from 100h on
    std::bitset<kPciExtendedSize / 16> rows_seen;
};

// The white-space separated words of a line.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    for (;;) {
        at = line.find_first_not_of(" \t\r\f\v", at);
        if (at == std::string_view::npos) return out;
        const std::size_t end = std::min(line.find_first_of(" \t\r\f\v", at), line.size());
        out.push_back(line.substr(at, end - at));
        at = end;
    }
}

bool hex_digits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// A dump's problem at a line: "file:line: what".
struct DumpError {
    int line = 0;
    std::string what;
};

// An lspci -x dump of one or more functions, each a heading line
// ("00:1f.3 Audio device: ...") and its rows ("00: 86 80 ..."); rows without
// any heading are one function. Both stand at the start of their line; any
// other line (the decoded lines of lspci -v between heading and rows) is
// passed over. A file with no heading and no row is raw bytes. false with
// the problem in err: a row with a word that is no byte, a second heading
// for one address.
bool read_config(const std::string& all, std::vector<Dumped>& functions, DumpError& err) {
    std::size_t at = 0;
    for (int nr = 1; at < all.size(); ++nr) {
        std::size_t end = all.find('\n', at);
        if (end == std::string::npos) end = all.size();
        const std::string_view line = std::string_view(all).substr(at, end - at);
        at = end + 1;
        if (line.empty() || line[0] == ' ' || line[0] == '\t') continue;
        const std::vector<std::string_view> w = words(line);
        if (w.empty()) continue;
        PciAddress fn;
        if (parse_pci_address(w[0], fn)) {
            for (const Dumped& d : functions)
                if (d.headed && d.at == fn) {
                    err = {nr, message(Msg::DumpSecondHeading, {w[0]})};
                    return false;
                }
            Dumped d;
            d.headed = true;
            d.at = fn;
            d.config.fill(0xFF);
            functions.push_back(d);
            continue;
        }
        const std::string_view head = w[0];
        if (head.size() < 2 || head.size() > 4 || head.back() != ':' || !hex_digits(head.substr(0, head.size() - 1)))
            continue;
        uint64_t off = 0;
        parse_hex(head.substr(0, head.size() - 1), off, 0xFFF);
        if (w.size() == 1) {
            err = {nr, message(Msg::DumpRowWithoutBytes, {head})};
            return false;
        }
        if (functions.empty()) {
            functions.emplace_back();
            functions.back().config.fill(0xFF);
        }
        Dumped& d = functions.back();
        d.rows = true;
        if (off + w.size() - 1 > kPciConfigSize) d.size = kPciExtendedSize;
        for (std::size_t i = 1; i < w.size(); ++i) {
            if (w[i].size() != 2 || !hex_digits(w[i])) {
                err = {nr, message(Msg::DumpBadByte, {w[i], head})};
                return false;
            }
            uint64_t b = 0;
            parse_hex(w[i], b, 0xFF);
            if (off + i - 1 < d.config.size()) d.config[off + i - 1] = static_cast<uint8_t>(b);
        }
        // lspci writes 16 bytes a row at offsets of 10h: anything else would
        // put bytes at offsets the dump never had
        if (w.size() != 17) {
            err = {nr, message(Msg::DumpRowLength, {head, std::to_string(w.size() - 1)})};
            return false;
        }
        if (off % 16 != 0) {
            err = {nr, message(Msg::DumpRowOffset, {head})};
            return false;
        }
        if (d.rows_seen[off / 16]) {
            err = {nr, message(Msg::DumpRowOverlaps, {head})};
            return false;
        }
        d.rows_seen[off / 16] = true;
    }
    if (functions.empty()) {
        functions.emplace_back();
        Dumped& d = functions.back();
        d.config.fill(0xFF);
        if (all.size() > kPciConfigSize) d.size = kPciExtendedSize;
        for (std::size_t i = 0; i < all.size() && i < d.config.size(); ++i) d.config[i] = static_cast<uint8_t>(all[i]);
    }
    return true;
}

}  // namespace

namespace {

// An unknown key, named with its table, and the nearest key of that table
// where one is near enough to be meant.
bool unknown_key(Checker& ck, const toml::source_region& at, const std::string& table, const std::string& key,
                 std::initializer_list<std::string_view> known) {
    const std::string_view near = nearest_name(key, known);
    const std::string prefix = table.empty() ? "" : table + ".";
    return ck.fail(at, message(Msg::MachineUnknownKey,
                               {prefix + key, near.empty() ? "" : message(Msg::FindMeant, {prefix + std::string(near)})}));
}

bool load_cpu(Checker& ck, const toml::table& t, SimMachine& m) {
    const toml::node* cr0 = nullptr;
    for (auto&& [key, n] : t) {
        const std::string s(key.str());
        int64_t v = 0;
        if (s == "generation") {
            if (!ck.integer(n, "cpu.generation", 86, 586, v)) return false;
            if (v != 86 && v != 286 && v != 386 && v != 486 && v != 586)
                return ck.fail(n.source(), message(Msg::MachineBadValue, {"cpu.generation"}));
            m.generation = static_cast<int>(v);
        } else if (s == "count") {
            if (!ck.integer(n, "cpu.count", 1, kMaxCpus, v)) return false;
            m.cpu_count = static_cast<int>(v);
        } else if (s == "virtual") {
            if (!ck.boolean(n, "cpu.virtual", m.virtual_mode)) return false;
        } else if (s == "cr0") {
            if (!ck.integer(n, "cpu.cr0", 0, 0xFFFFFFFF, v)) return false;
            m.cr0 = static_cast<uint32_t>(v);
            cr0 = &n;
        } else if (s == "vendor") {
            // as CPUID gives it: twelve characters
            if (!n.is_string() || n.as_string()->get().size() != 12) return ck.fail(n.source(), message(Msg::MachineBadValue, {"cpu.vendor"}));
            m.cpu_vendor = n.as_string()->get();
        } else if (s == "family") {
            if (!ck.integer(n, "cpu.family", 0, 0x10E, v)) return false;
            m.cpu_family = static_cast<uint32_t>(v);
        } else {
            return unknown_key(ck, key.source(), "cpu", s, {"generation", "count", "virtual", "cr0", "vendor", "family"});
        }
    }
    // protection enabled with no monitor active: not the real mode the program would be in
    if (cr0 && (m.cr0 & 1) && !m.virtual_mode)
        return ck.fail(cr0->source(), message(Msg::MachineBadCr0));
    return true;
}

bool load_bios(Checker& ck, const toml::table& t, SimMachine& m) {
    for (auto&& [key, n] : t) {
        int64_t v = 0;
        if (key.str() != "model") return unknown_key(ck, key.source(), "bios", std::string(key.str()), {"model"});
        if (!ck.integer(n, "bios.model", 0, 255, v)) return false;
        m.bios_model = static_cast<uint8_t>(v);
    }
    return true;
}

bool load_kbc(Checker& ck, const toml::table& t, SimMachine& m) {
    for (auto&& [key, n] : t) {
        const std::string s(key.str());
        int64_t v = 0;
        if (s == "output_port") {
            if (!ck.integer(n, "kbc.output_port", 0, 255, v)) return false;
            m.kbc_output_port = static_cast<uint8_t>(v);
        } else if (s == "stuck") {
            if (!ck.boolean(n, "kbc.stuck", m.kbc_stuck)) return false;
        } else {
            return unknown_key(ck, key.source(), "kbc", s, {"output_port", "stuck"});
        }
    }
    return true;
}

bool load_ports(Checker& ck, const toml::table& t, SimMachine& m) {
    for (auto&& [key, n] : t) {
        const std::string s(key.str());
        int64_t v = 0;
        if (s == "default") {
            if (!ck.integer(n, "ports.default", 0, 255, v)) return false;
            m.port_default = static_cast<uint32_t>(v);
            continue;
        }
        uint64_t port;
        if (!ck.hexkey(key, "ports", 0xFFFF, port)) return false;
        if (!ck.integer(n, "ports." + s, 0, 0xFFFFFFFF, v)) return false;
        if (port == 0x92) m.port92 = static_cast<uint8_t>(v);
        else m.ports[static_cast<uint16_t>(port)] = static_cast<uint32_t>(v);
    }
    return true;
}

bool hex_string(Checker& ck, const toml::node& n, const std::string& name, uint32_t& out) {
    uint64_t r;
    if (!n.is_string() || !parse_hex(n.as_string()->get(), r, 0xFFFFFFFF)) return ck.fail(n.source(), message(Msg::MachineBadValue, {name}));
    out = static_cast<uint32_t>(r);
    return true;
}

bool load_unlock(Checker& ck, const toml::node& n, SimIndexed& f) {
    const toml::table* u = n.as_table();
    if (!u) return ck.fail(n.source(), message(Msg::MachineBadValue, {"indexed.unlock"}));
    bool have_reg = false;
    for (auto&& [key, uv] : *u) {
        const std::string s(key.str());
        const std::string name = "indexed.unlock." + s;
        int64_t v = 0;
        if (s == "register") {
            if (!hex_string(ck, uv, name, f.unlock_reg)) return false;
            have_reg = true;
        } else if (s == "mask" || s == "value") {
            if (!ck.integer(uv, name, 0, 0xFFFFFFFF, v)) return false;
            (s == "mask" ? f.unlock_mask : f.unlock_value) = static_cast<uint32_t>(v);
        } else {
            return unknown_key(ck, key.source(), "indexed.unlock", s, {"register", "mask", "value"});
        }
    }
    if (!have_reg) return ck.fail(n.source(), message(Msg::MachineBadValue, {"indexed.unlock"}));
    f.has_unlock = true;
    return true;
}

bool load_indexed(Checker& ck, const toml::table& t, SimMachine& m) {
    SimIndexed f;
    for (auto&& [key, n] : t) {
        const std::string s(key.str());
        const std::string name = "indexed." + s;
        int64_t v = 0;
        if (s == "index_port" || s == "data_port") {
            if (!ck.integer(n, name, 0, 0xFFFF, v)) return false;
            (s == "index_port" ? f.index_port : f.data_port) = static_cast<uint16_t>(v);
        } else if (s == "width") {
            if (!ck.integer(n, name, 8, 32, v)) return false;
            if (v != 8 && v != 16 && v != 32) return ck.fail(n.source(), message(Msg::MachineBadValue, {name}));
            f.width = static_cast<int>(v);
        } else if (s == "default") {
            if (!ck.integer(n, name, 0, 0xFFFFFFFF, v)) return false;
            f.def = static_cast<uint32_t>(v);
        } else if (s == "registers") {
            if (!n.is_table()) return ck.fail(n.source(), message(Msg::MachineBadValue, {name}));
            for (auto&& [rk, rv] : *n.as_table()) {
                uint64_t r;
                if (!ck.hexkey(rk, name, 0xFFFFFFFF, r)) return false;
                if (!ck.integer(rv, name, 0, 0xFFFFFFFF, v)) return false;
                f.regs[static_cast<uint32_t>(r)] = static_cast<uint32_t>(v);
            }
        } else if (s == "read_only") {
            const toml::array* a = n.as_array();
            if (!a) return ck.fail(n.source(), message(Msg::MachineBadValue, {name}));
            for (const toml::node& e : *a) {
                uint32_t r;
                if (!hex_string(ck, e, name, r)) return false;
                f.read_only.insert(r);
            }
        } else if (s == "entry_key" || s == "exit_key") {
            if (!ck.bytes(n, name, s == "entry_key" ? f.entry_key : f.exit_key)) return false;
        } else if (s == "unlock") {
            if (!load_unlock(ck, n, f)) return false;
        } else {
            return unknown_key(ck, key.source(), "indexed", s,
                               {"index_port", "data_port", "width", "default", "registers", "read_only", "entry_key", "exit_key", "unlock"});
        }
    }
    m.indexed.push_back(f);
    return true;
}

// A config path names a file in the machine file's folder or below it: a
// machine file must not copy any file of the PC (a root-only one) into the
// state and capture files as PCI bytes.
bool inside_folder(const std::string& path) {
    if (path[0] == '/') return false;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        if (path.compare(at, end - at, "..") == 0) return false;
        if (end == path.size()) return true;
        at = end + 1;
    }
}

// And where it resolves: a link inside the folder may lead out of it. A
// path that does not resolve is left to the read, which says why.
bool resolves_inside(const std::string& base, const std::string& file) {
    char folder[PATH_MAX], target[PATH_MAX];
    if (!realpath(base.empty() ? "." : base.c_str(), folder) || !realpath(file.c_str(), target)) return true;
    std::string root(folder);
    if (root.back() != '/') root += '/';
    return (std::string(target) + "/").compare(0, root.size(), root) == 0;  // the folder itself: the read refuses it
}

// address "*" takes every function of a dump at its own address; any other
// address the function whose heading names it (or a file without headings).
bool load_pci(Checker& ck, const toml::table& t, const std::string& base, SimMachine& m) {
    PciAddress want;
    bool every = false;
    const toml::node* address = nullptr;
    std::string config;
    std::vector<Dumped> functions;
    for (auto&& [key, n] : t) {
        const std::string s(key.str());
        auto str = n.value<std::string>();
        if (s == "address") {
            every = str && *str == "*";
            if (!every && (!str || !parse_pci_address(*str, want)))
                return ck.fail(n.source(), message(Msg::MachineBadValue, {"pci.address"}));
            address = &n;
        } else if (s == "config") {
            if (!str || str->empty()) return ck.fail(n.source(), message(Msg::MachineBadValue, {"pci.config"}));
            const std::string file = base + *str;
            if (!inside_folder(*str) || !resolves_inside(base, file))
                return ck.fail(n.source(), message(Msg::ConfigOutsideFolder, {*str}));
            std::string text;
            const ReadResult r = read_regular_file(file, kDumpLimit, text);
            if (r != ReadResult::ok) return ck.fail(n.source(), message(Msg::NamedFileProblem, {*str, read_problem(r, kDumpLimit)}));
            DumpError de;
            if (!read_config(text, functions, de)) return ck.fail_in(file, de.line, de.what);
            config = *str;
        } else {
            return unknown_key(ck, key.source(), "pci", s, {"address", "config"});
        }
    }
    if (!address || config.empty()) return ck.fail(t.source(), message(Msg::MachineBadValue, {"pci"}));
    const bool headed = std::any_of(functions.begin(), functions.end(), [](const Dumped& d) { return d.headed; });
    if (every && !headed)
        return ck.fail(address->source(),
                       message(Msg::PciAllNeedsHeadings, {config}));
    bool found = false;
    for (const Dumped& d : functions) {
        if (headed && !d.headed) continue;
        if (headed && !d.rows && (every || d.at == want))
            return ck.fail(address->source(),
                           message(Msg::PciNoBytes, {pci_text(d.at), config}));
        if (every) {
            m.pci.push_back(SimPci{d.at, d.config, d.size});
            found = true;
        } else if (!headed || d.at == want) {
            m.pci.push_back(SimPci{want, d.config, d.size});
            found = true;
            break;
        }
    }
    if (found) return true;
    return ck.fail(address->source(), message(Msg::PciFunctionMissing, {pci_text(want), config}));
}

std::string hex16(uint64_t v) {
    char b[24];
    std::snprintf(b, sizeof b, "%016llX", static_cast<unsigned long long>(v));
    return b;
}

// A value of `width` bits: an integer, or a hex string for one above 7FFFFFFFFFFFFFFFh.
bool wide_value(Checker& ck, const toml::node& n, const std::string& name, int width, uint64_t& v) {
    const uint64_t max = width >= 64 ? ~0ull : (1ull << width) - 1;
    if (n.is_string()) {
        if (!parse_hex(n.as_string()->get(), v, max)) return ck.fail(n.source(), message(Msg::MachineBadValue, {name}));
        return true;
    }
    int64_t iv = 0;
    if (!ck.integer(n, name, 0, static_cast<int64_t>(max > INT64_MAX ? INT64_MAX : max), iv)) return false;
    v = static_cast<uint64_t>(iv);
    return true;
}

// The offset of a register of the region: inside it and aligned to its width.
bool region_offset(Checker& ck, const std::string& name, const std::string& text, const toml::source_region& where,
                   const SimMemory& r, uint64_t& off) {
    const uint64_t bytes = static_cast<uint64_t>(r.width / 8);
    if (!parse_hex(text, off, ~0ull) || off % bytes != 0 || off >= r.size || r.size - off < bytes) {
        return ck.fail(where, message(Msg::MachineBadKey, {name, text}));
    }
    return true;
}

// base, size and width first: the registers are checked against them.
bool load_memory(Checker& ck, const toml::table& t, SimMachine& m) {
    SimMemory r;
    int64_t v = 0;
    bool have_base = false, have_size = false;
    if (const toml::node* n = t.get("base")) {
        if (!wide_value(ck, *n, "memory.base", 64, r.base)) return false;
        have_base = true;
    }
    if (const toml::node* n = t.get("size")) {
        if (!ck.integer(*n, "memory.size", 1, INT64_MAX, v)) return false;
        r.size = static_cast<uint64_t>(v);
        have_size = true;
    }
    if (const toml::node* n = t.get("width")) {
        if (!ck.integer(*n, "memory.width", 8, 64, v)) return false;
        if (v != 8 && v != 16 && v != 32 && v != 64) return ck.fail(n->source(), message(Msg::MachineBadValue, {"memory.width"}));
        r.width = static_cast<int>(v);
    }
    if (!have_base || !have_size || r.base + (r.size - 1) < r.base)
        return ck.fail(t.source(), message(Msg::MachineBadValue, {"memory (base, size)"}));
    for (auto&& [key, n] : t) {
        const std::string s(key.str());
        const std::string name = "memory." + s;
        if (s == "base" || s == "size" || s == "width") continue;
        if (s == "select" || s == "data") {
            uint64_t off;
            if (!n.is_string() || !region_offset(ck, name, n.as_string()->get(), n.source(), r, off))
                return ck.failed ? false : ck.fail(n.source(), message(Msg::MachineBadValue, {name}));
            (s == "select" ? r.select : r.data) = off;
            r.windowed = true;
        } else if (s == "window") {
            if (!n.is_table()) return ck.fail(n.source(), message(Msg::MachineBadValue, {name}));
            for (auto&& [rk, rv] : *n.as_table()) {
                uint64_t sel, val;
                if (!ck.hexkey(rk, name, 0xFF, sel)) return false;
                if (!wide_value(ck, rv, name, r.width, val)) return false;
                r.window[sel] = val;
            }
        } else if (s == "default") {
            if (!wide_value(ck, n, name, r.width, r.def)) return false;
        } else if (s == "registers") {
            if (!n.is_table()) return ck.fail(n.source(), message(Msg::MachineBadValue, {name}));
            for (auto&& [rk, rv] : *n.as_table()) {
                uint64_t off, val;
                if (!region_offset(ck, name, std::string(rk.str()), rk.source(), r, off)) return false;
                if (!wide_value(ck, rv, name, r.width, val)) return false;
                r.regs[off] = val;
            }
        } else if (s == "read_only") {
            const toml::array* a = n.as_array();
            if (!a) return ck.fail(n.source(), message(Msg::MachineBadValue, {name}));
            for (const toml::node& e : *a) {
                uint64_t off;
                if (!e.is_string() || !region_offset(ck, name, e.as_string()->get(), e.source(), r, off)) {
                    if (!ck.failed) ck.fail(e.source(), message(Msg::MachineBadValue, {name}));
                    return false;
                }
                r.read_only.insert(off);
            }
        } else {
            return unknown_key(ck, key.source(), "memory", s,
                               {"base", "size", "width", "default", "registers", "read_only", "select", "data", "window"});
        }
    }
    // a window needs both of its registers, apart
    if ((r.windowed || !r.window.empty()) && (!t.get("select") || !t.get("data") || r.select == r.data))
        return ck.fail(t.source(), message(Msg::MachineBadValue, {"memory (select, data)"}));
    // two regions over one address: one of them would never be reached
    for (const SimMemory& o : m.memory)
        if (r.base <= o.base + (o.size - 1) && o.base <= r.base + (r.size - 1))
            return ck.fail(t.source(), message(Msg::MemoryOverlap, {hex16(r.base)}));
    m.memory.push_back(r);
    return true;
}

bool load_msrs(Checker& ck, const toml::table& t, const std::string& table, std::map<uint32_t, uint64_t>& msrs) {
    for (auto&& [key, n] : t) {
        const std::string name = table + "." + std::string(key.str());
        uint64_t msr, v = 0;
        if (!ck.hexkey(key, table, 0xFFFFFFFF, msr)) return false;
        if (n.is_string()) {
            // values above 7FFFFFFFFFFFFFFFh do not fit a TOML integer
            if (!parse_hex(n.as_string()->get(), v, ~0ull)) return ck.fail(n.source(), message(Msg::MachineBadValue, {name}));
        } else {
            int64_t iv = 0;
            if (!ck.integer(n, name, 0, INT64_MAX, iv)) return false;
            v = static_cast<uint64_t>(iv);
        }
        msrs[static_cast<uint32_t>(msr)] = v;
    }
    return true;
}

bool load_msr(Checker& ck, const toml::table& t, SimMachine& m) { return load_msrs(ck, t, "msr", m.msrs); }

// [msr_cpu.N]: the MSRs in which CPU N differs from [msr]; N in decimal.
// Whether N is one of [cpu] count is tested when the whole file is read.
bool load_msr_cpu(Checker& ck, const toml::table& t, SimMachine& m) {
    for (auto&& [key, n] : t) {
        const std::string name = "msr_cpu." + std::string(key.str());
        const std::string s(key.str());
        if (s.empty() || s.size() > 4 || s.find_first_not_of("0123456789") != std::string::npos || std::stoi(s) >= kMaxCpus)
            return ck.fail(key.source(), message(Msg::MachineBadValue, {name}));
        if (!n.is_table()) return ck.fail(n.source(), message(Msg::MachineBadValue, {name}));
        if (!load_msrs(ck, *n.as_table(), name, m.cpu_msrs[std::stoi(s)])) return false;
    }
    return true;
}

bool cpus_known(Checker& ck, const toml::table& file, const SimMachine& m) {
    const toml::table* t = file["msr_cpu"].as_table();
    for (auto&& [key, n] : t ? *t : toml::table{})
        if (std::stoi(std::string(key.str())) >= m.cpu_count)
            return ck.fail(key.source(), message(Msg::MachineNoSuchCpu, {key.str(), std::to_string(m.cpu_count)}));
    return true;
}

std::string hex4(uint16_t port) {
    char b[8];
    std::snprintf(b, sizeof b, "%04X", port);
    return b;
}

// A port that two chips claim (or one chip twice) would lose the writes of
// one of them: the newest chip must not share a port with any other.
bool ports_unique(Checker& ck, const toml::table& t, const SimMachine& m) {
    const SimIndexed& f = m.indexed.back();
    for (std::size_t i = 0; i < m.indexed.size(); ++i) {
        const SimIndexed& e = m.indexed[i];
        const bool self = i + 1 == m.indexed.size();
        for (uint16_t p : {f.index_port, f.data_port}) {
            const bool taken = self ? f.index_port == f.data_port : p == e.index_port || p == e.data_port;
            if (taken) return ck.fail(t.source(), message(Msg::PortTwice, {hex4(p)}));
        }
    }
    return true;
}

// Two devices at one address: the state of one of them would be lost.
bool addresses_unique(Checker& ck, const toml::table& t, const SimMachine& m, std::size_t first_new) {
    for (std::size_t i = first_new; i < m.pci.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (pci_name(m.pci[j]) == pci_name(m.pci[i]))
                return ck.fail(t.source(), message(Msg::PciAddressTwice, {pci_name(m.pci[i])}));
    return true;
}

// Each table of the file, and each table of its arrays, once.
bool load_section(Checker& ck, const std::string& k, const toml::node& node, const std::string& base, SimMachine& m) {
    using Loader = bool (*)(Checker&, const toml::table&, SimMachine&);
    static const std::pair<const char*, Loader> tables[] = {
        {"cpu", load_cpu}, {"bios", load_bios}, {"kbc", load_kbc}, {"ports", load_ports}, {"msr", load_msr},
        {"msr_cpu", load_msr_cpu}};
    for (const auto& [name, load] : tables) {
        if (k != name) continue;
        if (!node.is_table()) return ck.fail(node.source(), message(Msg::MachineBadValue, {k}));
        return load(ck, *node.as_table(), m);
    }
    if (k == "memory") {
        if (!node.is_array_of_tables()) return ck.fail(node.source(), message(Msg::MachineBadValue, {k}));
        for (const toml::node& item : *node.as_array())
            if (!load_memory(ck, *item.as_table(), m)) return false;
        return true;
    }
    if (k != "indexed" && k != "pci") return false;
    if (!node.is_array_of_tables()) return ck.fail(node.source(), message(Msg::MachineBadValue, {k}));
    bool ok = true;
    for (const toml::node& item : *node.as_array()) {
        const toml::table& t = *item.as_table();
        const std::size_t pci_before = m.pci.size();
        if (k == "indexed" ? !load_indexed(ck, t, m) || !ports_unique(ck, t, m)
                           : !load_pci(ck, t, base, m) || !addresses_unique(ck, t, m, pci_before))
            ok = false;
        if (!ok && !ck.all) return false;  // each entry when every problem is wanted
    }
    return ok;
}

bool one_of(char c, const char* set) { return c != 0 && std::strchr(set, c) != nullptr; }

// The UTF-8 character at text[i] as a TOML escape; false if it is not one.
bool utf8_escape(const std::string& text, std::size_t& i, std::string& out) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const int n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + static_cast<std::size_t>(n) > text.size()) return false;
    uint32_t cp = c & (0x7F >> n);
    for (int k = 1; k < n; ++k) {
        const unsigned char d = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
        if ((d & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (d & 0x3F);
    }
    char buf[12];
    std::snprintf(buf, sizeof buf, cp > 0xFFFF ? "\\U%08X" : "\\u%04X", cp);
    out += buf;
    i += static_cast<std::size_t>(n) - 1;
    return true;
}

// toml++ 3.3.0 reaches an unreachable branch when it tests some characters
// above 7Fh for white space: impl::is_non_ascii_horizontal_whitespace (in
// impl/unicode_autogenerated.h) lets a code point from A1h to 499h, such as
// an umlaut, fall through to its TOML_UNREACHABLE default; this can go once
// the packaged toml++ no longer has that case. So the parser gets the file in ASCII: such a
// character in a one-line string as a \u escape (a literal string becomes a
// basic one), anywhere else as '?', which is never white space. A quote
// begins a string only where a key or a value begins (a bare one is scanned
// to its end); after a multi-line string, which a machine file has no use
// for, nothing counts as a string or a comment. Lines stay where they are.
std::string ascii_for_toml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    char quote = 0;
    bool comment = false, multi = false;
    bool begins = true;  // a string can begin here
    bool token = false;  // inside a bare key or value
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool high = static_cast<unsigned char>(c) >= 0x80;
        if (c == '\n') {
            quote = 0;
            comment = token = false;
            begins = true;
        } else if (quote && high) {
            if (!utf8_escape(text, i, out)) out += '?';
            continue;
        } else if (quote) {
            if (c == quote) {
                quote = 0;
                out += '"';
                continue;
            }
            if (quote == '\'' && (c == '"' || c == '\\')) out += '\\';  // literal text inside a basic string
            if (quote == '"' && c == '\\' && i + 1 < text.size() && text[i + 1] != '\n' && !(text[i + 1] & 0x80)) {
                out += c;
                out += text[++i];  // an escape: its second character never ends the string
                continue;
            }
        } else if (high) {
            out += '?';
            continue;
        } else if (comment || multi) {
        } else if (c == '#') {
            comment = true;
        } else if (c == ' ' || c == '\t') {
            token = false;
        } else if (token) {
            if (one_of(c, "]},")) {
                token = false;
                begins = c == ',';
            }
        } else if ((c == '"' || c == '\'') && begins) {
            begins = false;
            if (i + 1 < text.size() && text[i + 1] == c) {
                multi = i + 2 < text.size() && text[i + 2] == c;  // else "" is empty
            } else {
                quote = c;
                out += '"';
                continue;
            }
        } else if (one_of(c, "=[{,.]}")) {
            begins = one_of(c, "=[{,.");
        } else {
            token = true;
            begins = false;
        }
        out += c;
    }
    return out;
}

}  // namespace

bool SimMachine::load(const std::string& path, MachineError& err) { return load(path, err, nullptr); }

bool SimMachine::check(const std::string& path, const MachineProblems& problems) {
    // a machine file is small: its problems in the order of its lines
    struct Problem {
        std::string file;
        int line;
        std::string text;
    };
    std::vector<Problem> found;
    const MachineProblems collect = [&](const std::string& file, int line, const std::string& text) {
        found.push_back({file, line, text});
    };
    MachineError err;
    SimMachine m;
    m.load(path, err, &collect);
    std::stable_sort(found.begin(), found.end(), [](const Problem& a, const Problem& b) { return a.line < b.line; });
    for (const Problem& p : found) problems(p.file, p.line, p.text);
    return !m.missing_;
}

bool SimMachine::load(const std::string& path, MachineError& err, const MachineProblems* all) {
    Checker ck{path, err, false, all};
    std::string text;
    const ReadResult r = read_regular_file(path, kMachineLimit, text);
    if (r != ReadResult::ok) {
        err.set(Msg::WholeFileProblem, {path, read_problem(r, kMachineLimit)});
        missing_ = r == ReadResult::missing;
        if (all && !missing_) (*all)(path, 0, err.message);
        return false;
    }
    toml::table tbl;
    try {
        tbl = toml::parse(ascii_for_toml(text), path);
    } catch (const toml::parse_error& e) {
        return ck.fail(e.source(), message(Msg::TomlSyntax, {e.description()}));
    }
    const std::string base = fsplit(path).dir;
    bool ok = true;
    for (auto&& [key, node] : tbl) {
        const std::string k(key.str());
        const bool known = ck.failed;
        ck.failed = false;  // whether this section fails
        if (!load_section(ck, k, node, base, *this)) {
            if (!ck.failed)
                unknown_key(ck, key.source(), "", k, {"cpu", "bios", "kbc", "ports", "msr", "msr_cpu", "memory", "indexed", "pci"});
            if (!all) return false;
            ok = false;  // every section when every problem is wanted
        }
        ck.failed = ck.failed || known;
    }
    return cpus_known(ck, tbl, *this) && ok;
}

std::unique_ptr<Machine> open_sim_machine(const std::string& path, const std::string& trace,
                                          const std::string& state, MachineError& err) {
    auto m = std::make_unique<SimMachine>();
    if (!m->load(path, err)) return nullptr;
    if (!state.empty() && !m->load_state(state, err)) return nullptr;
    std::string why;
    if (!trace.empty() && !m->set_trace(trace, why)) {
        err.set(Msg::TraceRefused, {trace, why});
        return nullptr;
    }
    return m;
}
