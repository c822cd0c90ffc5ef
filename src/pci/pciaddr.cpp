/*
 * Converts a PCI function address between text, the CF8h double word and a file's index form. The
 * text parser consumes its string_view from the front through hex_part() and take(), and writes
 * the result only once the whole string has passed. On the port side pci_cf8() and pci_from_cf8()
 * are inverses for domain 0 and double-word offsets, and the retarget, port and index functions
 * build on them.
 */
#include "pci/pciaddr.h"

#include <cstdio>

std::string pci_text(const PciAddress& a) {
    char b[24];
    if (a.domain != 0) std::snprintf(b, sizeof b, "%04x:%02x:%02x.%x", a.domain, a.bus, a.dev, a.fn);
    else std::snprintf(b, sizeof b, "%02x:%02x.%x", a.bus, a.dev, a.fn);
    return b;
}

std::string pci_sysfs_name(const PciAddress& a) {
    char b[24];
    std::snprintf(b, sizeof b, "%04x:%02x:%02x.%x", a.domain, a.bus, a.dev, a.fn);
    return b;
}

namespace {

// Up to `digits` hexadecimal digits at the front of s, taken off it.
bool hex_part(std::string_view& s, int digits, unsigned& v) {
    int n = 0;
    v = 0;
    while (n < digits && !s.empty()) {
        const char c = s.front();
        unsigned d;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else break;
        v = v * 16 + d;
        s.remove_prefix(1);
        ++n;
    }
    return n > 0;
}

bool take(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
}

}  // namespace

bool parse_pci_address(std::string_view s, PciAddress& a) {
    unsigned first, bus, dev, fn, domain = 0;
    if (!hex_part(s, 4, first) || !take(s, ':')) return false;
    // "dddd:bb:dd.f": a second colon after the second number
    std::string_view rest = s;
    // Tried on a copy: for "00:1f.3" the second number is followed by a dot, so s still stands at
    // "1f.3" and the first number is the bus.
    if (hex_part(rest, 2, bus) && take(rest, ':')) {
        domain = first;
        s = rest;
    } else {
        bus = first;
    }
    // The first number may have four digits, so a bus such as 100h has to be refused here.
    if (bus > 0xFF || !hex_part(s, 2, dev) || !take(s, '.') || !hex_part(s, 1, fn) || !s.empty()) return false;
    if (dev > 31 || fn > 7) return false;
    a = PciAddress{static_cast<uint16_t>(domain), static_cast<uint8_t>(bus), static_cast<uint8_t>(dev),
                   static_cast<uint8_t>(fn)};
    return true;
}

uint32_t pci_cf8(const PciAddress& a, unsigned offset) {
    // 00:1f.3 at offset 104h gives 8100FB04h: 01000000h from the offset's high bits, F800h from
    // the device, 300h from the function, 04h from the low bits.
    return 0x80000000u | ((offset & 0xF00u) << 16) | (uint32_t{a.bus} << 16) | (uint32_t{a.dev} << 11) |
           (uint32_t{a.fn} << 8) | (offset & 0xFCu);
}

bool pci_from_cf8(uint32_t cf8, PciAddress& a, unsigned& offset) {
    if (!(cf8 & 0x80000000u)) return false;
    a = PciAddress{0, static_cast<uint8_t>(cf8 >> 16), static_cast<uint8_t>((cf8 >> 11) & 0x1F),
                   static_cast<uint8_t>((cf8 >> 8) & 7)};
    offset = ((cf8 >> 16) & 0xF00u) | (cf8 & 0xFCu);
    return true;
}

uint32_t pci_retarget(uint32_t cf8, const PciAddress& a) {
    return (cf8 & 0x0F0000FFu) | pci_cf8(a, 0);
}

PciPortAccess pci_port_access(uint32_t latch, int width, uint16_t port) {
    PciPortAccess r;
    if (port == 0xCF8 && width == 32) r.kind = PciPortAccess::latch;
    else if (port >= 0xCFC && pci_from_cf8(latch, r.fn, r.offset)) {
        r.kind = PciPortAccess::data;
        // The latch holds a double word's offset; the port adds the byte within it, so CFEh
        // reaches offset + 2.
        r.offset += port - 0xCFCu;
    }
    return r;
}

uint32_t pci_index_address(uint32_t base, uint32_t index, const PciAddress* fn) {
    // Base 80000000h with index 1A4h gives 810000A4h.
    const uint32_t address = (base + (index & 0xFFu)) | ((index & 0xF00u) << 16);
    return fn ? pci_retarget(address, *fn) : address;
}
