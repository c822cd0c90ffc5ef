#include "pci/names.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <vector>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <pci/pci.h>
}

namespace {

std::jmp_buf g_failed;

// libpci ends the program on a broken list; here it ends the lookup. The GNU
// attribute, because libpci makes noreturn part of the handler's type.
__attribute__((noreturn)) void on_error(char*, ...) { std::longjmp(g_failed, 1); }
void on_warning(char*, ...) {}

// libpci as packaged, the shared library, loaded at the first name wanted:
// a run without names does not pay for mapping it and its libraries.
struct Libpci {
    decltype(&pci_alloc) alloc = nullptr;
    decltype(&pci_lookup_name) lookup_name = nullptr;
    decltype(&pci_set_name_list_path) set_name_list_path = nullptr;
};

bool load(Libpci& lib) {
    void* h = dlopen("libpci.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!h) return false;
    lib.alloc = reinterpret_cast<decltype(&pci_alloc)>(dlsym(h, "pci_alloc"));
    lib.lookup_name = reinterpret_cast<decltype(&pci_lookup_name)>(dlsym(h, "pci_lookup_name"));
    lib.set_name_list_path = reinterpret_cast<decltype(&pci_set_name_list_path)>(dlsym(h, "pci_set_name_list_path"));
    return lib.alloc && lib.lookup_name && lib.set_name_list_path;
}

Libpci g_lib;

pci_access* names_access() {
    static pci_access* acc = nullptr;
    static bool tried = false;
    if (tried) return acc;
    tried = true;
    if (!load(g_lib)) return nullptr;
    acc = g_lib.alloc();
    if (!acc) return nullptr;
    acc->error = on_error;
    acc->warning = on_warning;
    acc->debug = on_warning;
    acc->id_lookup_mode = 0;  // no cache file of the user's, no network
    if (const char* ids = std::getenv("REGMILL_PCI_IDS"); ids && *ids)
        g_lib.set_name_list_path(acc, const_cast<char*>(ids), 0);
    return acc;
}

// One name, or empty when the list does not have it.
std::string lookup(int flags, unsigned a, unsigned b = 0) {
    pci_access* acc = names_access();
    if (!acc) return {};
    char buf[256];
    const char* r = nullptr;
    if (setjmp(g_failed) == 0)
        r = g_lib.lookup_name(acc, buf, sizeof buf, flags | PCI_LOOKUP_NO_NUMBERS | PCI_LOOKUP_NO_HWDB, a, b);
    return r ? std::string(r) : std::string();
}

// The list read as text, the few lines of one function looked up in it as
// libpci reads them: parsing all of it into libpci's tables costs more than
// a pass (6.8 ms for the system's list). A compressed list, or none at the
// default place, is left to libpci.
struct IdsText {
    bool tried = false, usable = false;
    std::string_view text;  // the list mapped, as long as the program runs
};

IdsText& ids_text() {
    static IdsText t;
    if (t.tried) return t;
    t.tried = true;
    const char* env = std::getenv("REGMILL_PCI_IDS");
    const std::string path = env && *env ? env : REGMILL_PCI_IDS_DEFAULT;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        // an own list that cannot be read has no names; libpci looks for others of the system
        t.usable = env && *env;
        return t;
    }
    void* map = st.st_size > 0 ? mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
    ::close(fd);
    if (map == MAP_FAILED) return t;
    t.text = std::string_view(static_cast<const char*>(map), map ? static_cast<std::size_t>(st.st_size) : 0);
    t.usable = !(t.text.size() >= 2 && t.text[0] == '\x1f' && t.text[1] == '\x8b');  // gzip
    return t;
}

bool id_white(char c) { return c == ' ' || c == '\t'; }

// The name of the line that starts at `at` after its id of `digits` hex
// digits and the tabs before it; empty when it is none.
std::string name_at(std::string_view t, std::size_t at, std::size_t tabs, std::size_t digits) {
    std::size_t p = at + tabs + digits;
    if (p >= t.size() || !id_white(t[p])) return {};
    while (p < t.size() && id_white(t[p])) ++p;
    std::size_t end = t.find_first_of("\r\n", p);
    if (end == std::string_view::npos) end = t.size();
    if (end > p && id_white(t[end - 1])) --end;  // one blank at the end is not the name's
    return std::string(t.substr(p, end - p));
}

// Where the line after the one at `at` starts, or the end.
std::size_t next_line(std::string_view t, std::size_t at) {
    const void* nl = std::memchr(t.data() + at, '\n', t.size() - at);
    return nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - t.data()) + 1 : t.size();
}

bool is_comment_or_blank(std::string_view t, std::size_t at) {
    std::size_t p = at;
    while (p < t.size() && id_white(t[p])) ++p;
    return p >= t.size() || t[p] == '#' || t[p] == '\n' || t[p] == '\r';
}

// The lines of the list that begin with neither a tab nor '#', in order:
// every vendor's and class's line is among them. Found in one pass the
// first time a name is wanted: a search for each function's names went
// through the megabyte before their lines, twice a function.
const std::vector<std::size_t>& top_lines(std::string_view t) {
    static const char* of = nullptr;
    static std::size_t size = 0;
    static std::vector<std::size_t> starts;
    if (of == t.data() && size == t.size()) return starts;
    of = t.data();
    size = t.size();
    starts.clear();
    for (std::size_t at = 0; at < t.size(); at = next_line(t, at))
        if (t[at] != '\t' && t[at] != '#' && t[at] != '\n' && t[at] != '\r') starts.push_back(at);
    return starts;
}

// The top-level line "key..." (a vendor's "1af4", a class's "C 02") and its name.
std::size_t find_top(std::string_view t, const std::string& key, std::size_t digits, std::string& name) {
    for (const std::size_t line : top_lines(t)) {
        if (t.compare(line, key.size(), key) != 0) continue;
        name = name_at(t, line, 0, digits);
        if (!name.empty()) return line;
    }
    return std::string_view::npos;
}

// The name of the entry `key` one tab in, inside the block of the top-level line at `top`.
std::string find_nested(std::string_view t, std::size_t top, const std::string& key) {
    for (std::size_t at = next_line(t, top); at < t.size(); at = next_line(t, at)) {
        if (is_comment_or_blank(t, at)) continue;
        if (t[at] != '\t') return {};  // the next top-level line: the block ends
        if (t.substr(at + 1).starts_with(key))
            if (std::string n = name_at(t, at, 1, key.size()); !n.empty()) return n;
    }
    return {};
}

std::string hex_id(unsigned v, int digits) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%0*x", digits, v);
    return buf;
}

// The three names of a function as the list has them, empty where it lacks one.
struct FunctionNames {
    std::string cls, ven, dev;
};

FunctionNames names_from_text(std::string_view t, uint16_t vendor, uint16_t device, unsigned class_code) {
    FunctionNames n;
    std::string base;
    if (const std::size_t c = find_top(t, "C " + hex_id(class_code >> 8, 2), 4, base); c != std::string_view::npos) {
        n.cls = find_nested(t, c, hex_id(class_code & 0xFF, 2));
        if (n.cls.empty()) n.cls = base + " [" + hex_id(class_code & 0xFFFF, 4) + "]";  // as libpci names it
    }
    const std::size_t v = find_top(t, hex_id(vendor, 4), 4, n.ven);
    if (v != std::string_view::npos) n.dev = find_nested(t, v, hex_id(device, 4));
    return n;
}

FunctionNames names_through_libpci(uint16_t vendor, uint16_t device, unsigned class_code) {
    FunctionNames n{lookup(PCI_LOOKUP_CLASS, class_code), lookup(PCI_LOOKUP_VENDOR, vendor), {}};
    if (!n.ven.empty()) n.dev = lookup(PCI_LOOKUP_DEVICE, vendor, device);
    return n;
}

// What the list lacks is named by its number, as lspci does it: "Device
// 1533" after a vendor it knows, "Device 1234:0001" for a vendor it lacks.
std::string heading_names(const FunctionNames& n, uint16_t vendor, uint16_t device) {
    char number[24];
    if (n.ven.empty()) {
        if (n.cls.empty()) return {};  // no list at all
        std::snprintf(number, sizeof number, "Device %04x:%04x", vendor, device);
        return n.cls + ": " + number;
    }
    std::string dev = n.dev;
    if (dev.empty()) {
        std::snprintf(number, sizeof number, "Device %04x", device);
        dev = number;
    }
    return (n.cls.empty() ? "" : n.cls + ": ") + n.ven + " " + dev;
}

}  // namespace

std::string pci_names_through_libpci(uint16_t vendor, uint16_t device, unsigned class_code) {
    return heading_names(names_through_libpci(vendor, device, class_code), vendor, device);
}

std::string pci_names(uint16_t vendor, uint16_t device, unsigned class_code) {
    const IdsText& t = ids_text();
    if (!t.usable) return pci_names_through_libpci(vendor, device, class_code);
    return heading_names(names_from_text(t.text, vendor, device, class_code), vendor, device);
}
