// pci/: PCI function addresses, the functions --pci chooses, their names.
//
// A PCI function's address and how configuration mechanism 1 carries it:
// the one place that knows the CF8h form and the bb:dd.f text form.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

struct PciAddress {
    uint16_t domain = 0;
    uint8_t bus = 0, dev = 0, fn = 0;  // device 0-31, function 0-7
    auto operator<=>(const PciAddress&) const = default;
};

// Configuration space of a function: 256 bytes, 4,096 with PCI Express.
constexpr unsigned kPciConfigSize = 256;
constexpr unsigned kPciExtendedSize = 4096;

// "bb:dd.f", with "dddd:" in front outside domain 0 (as lspci writes it).
std::string pci_text(const PciAddress& a);
// "dddd:bb:dd.f", the name of the function's folder in sysfs.
std::string pci_sysfs_name(const PciAddress& a);
// "bb:dd.f" or "dddd:bb:dd.f", hexadecimal; false for anything else.
bool parse_pci_address(std::string_view s, PciAddress& a);

// The CF8h address of offset (0-FFFh) of a function of domain 0: enable
// bit 31, offset bits 11-8 in bits 27-24 (the extended form some chipsets
// define), bus in 23-16, device in 15-11, function in 10-8, the double
// word's offset bits 7-2.
uint32_t pci_cf8(const PciAddress& a, unsigned offset);
// What a CF8h address selects; false when its enable bit is clear.
bool pci_from_cf8(uint32_t cf8, PciAddress& a, unsigned& offset);
// The function bits of a CF8h address replaced by those of a: the enable
// bit set, the offset bits kept.
uint32_t pci_retarget(uint32_t cf8, const PciAddress& a);

// What an access to ports CF8h-CFFh reaches under configuration mechanism 1
// with latch the value last written to CF8h.
struct PciPortAccess {
    enum Kind { latch, data, nothing } kind = nothing;
    PciAddress fn;
    unsigned offset = 0;  // of the first byte, data only
};
// The accesses the mechanism claims: the latch as a double word, the data ports.
constexpr bool pci_mechanism_access(int width, uint16_t port) {
    return (port == 0xCF8 && width == 32) || (port >= 0xCFC && port <= 0xCFF);
}
PciPortAccess pci_port_access(uint32_t latch, int width, uint16_t port);

// The configuration address of a description file's INDEX32 register on
// CF8h/CFCh: base plus the index's low byte, the index's bits 11-8 in the
// address bits 27-24; with fn the function bits replaced by fn's.
uint32_t pci_index_address(uint32_t base, uint32_t index, const PciAddress* fn);
