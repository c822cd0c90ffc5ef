#include "pci/names.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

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

}  // namespace

// What the list lacks is named by its number, as lspci does it: "Device
// 1533" after a vendor it knows, "Device 1234:0001" for a vendor it lacks.
std::string pci_names(uint16_t vendor, uint16_t device, unsigned class_code) {
    const std::string cls = lookup(PCI_LOOKUP_CLASS, class_code);
    const std::string ven = lookup(PCI_LOOKUP_VENDOR, vendor);
    char number[24];
    if (ven.empty()) {
        if (cls.empty()) return {};  // no list at all
        std::snprintf(number, sizeof number, "Device %04x:%04x", vendor, device);
        return cls + ": " + number;
    }
    std::string dev = lookup(PCI_LOOKUP_DEVICE, vendor, device);
    if (dev.empty()) {
        std::snprintf(number, sizeof number, "Device %04x", device);
        dev = number;
    }
    return (cls.empty() ? "" : cls + ": ") + ven + " " + dev;
}
