#include "pci/choice.h"

#include <cstdio>

#include "pci/names.h"

namespace {

// Up to four hexadecimal digits, all of s.
bool hex16(std::string_view s, uint16_t& v) {
    if (s.empty() || s.size() > 4) return false;
    v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        v = static_cast<uint16_t>(v * 16 + d);
    }
    return true;
}

bool id_part(std::string_view s, std::optional<uint16_t>& v) {
    if (s.empty()) return true;
    uint16_t x;
    if (!hex16(s, x)) return false;
    v = x;
    return true;
}

}  // namespace

bool parse_pci_choice(std::string_view s, PciChoice& c) {
    c = PciChoice{};
    if (s == "all") {
        c.kind = PciChoice::all;
        return true;
    }
    if (s.find('.') != std::string_view::npos) return parse_pci_address(s, c.address);
    const std::size_t colon = s.find(':');
    if (colon == std::string_view::npos || s.find(':', colon + 1) != std::string_view::npos) return false;
    const std::string_view first = s.substr(0, colon), second = s.substr(colon + 1);
    uint16_t bus, dev;
    if (!first.empty() && first.size() <= 2 && !second.empty() && second.size() <= 2 && hex16(first, bus) &&
        hex16(second, dev)) {
        c.kind = PciChoice::slot;
        c.address = PciAddress{0, static_cast<uint8_t>(bus), static_cast<uint8_t>(dev), 0};
        return dev <= 31;
    }
    c.kind = PciChoice::ids;
    return id_part(first, c.vendor) && id_part(second, c.device);
}

bool pci_in_slot(const PciChoice& c, const PciAddress& a) {
    return a.bus == c.address.bus && a.dev == c.address.dev;
}

std::string pci_choice_text(const PciChoice& c) {
    if (c.kind == PciChoice::all) return "all";
    if (c.kind == PciChoice::one) return pci_text(c.address);
    char b[16] = "";
    if (c.kind == PciChoice::slot) {
        std::snprintf(b, sizeof b, "%02x:%02x", c.address.bus, c.address.dev);
        return b;
    }
    std::string t;
    if (c.vendor) std::snprintf(b, sizeof b, "%04x", *c.vendor), t += b;
    t += ':';
    if (c.device) std::snprintf(b, sizeof b, "%04x", *c.device), t += b;
    return t;
}

bool pci_matches(const PciChoice& c, const PciIdentity& id) {
    if (id.vendor == 0xFFFF) return false;  // nothing answers there
    return (!c.vendor || *c.vendor == id.vendor) && (!c.device || *c.device == id.device);
}

std::string pci_heading(const PciAddress& a, const PciIdentity& id) {
    // The class is the upper 16 bits and the revision the lowest 8; bits 8 to 15 are left out. A
    // class_rev of 06010002h gives class 0601 and revision 02.
    const unsigned cls = id.class_rev >> 16, rev = id.class_rev & 0xFF;
    char b[48];
    std::snprintf(b, sizeof b, " [%04x:%04x] [%04x]", id.vendor, id.device, cls);
    std::string t = pci_text(a) + b;
    const std::string names = pci_names(id.vendor, id.device, cls);
    if (!names.empty()) t += " " + names;
    std::snprintf(b, sizeof b, " (rev %02x)", rev);
    return t + b;
}
