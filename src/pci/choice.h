// Which PCI functions a run with --pci covers, and the line that heads each pass.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pci/pciaddr.h"

struct PciChoice {
    enum Kind { one, all, ids } kind = one;
    PciAddress address;                       // one
    std::optional<uint16_t> vendor, device;   // ids: an empty part matches every value
};

// "[DOMAIN:]BUS:DEV.FN", "all" or "VENDOR:DEVICE" (either part may be empty,
// as lspci -d takes it); false for anything else.
bool parse_pci_choice(std::string_view s, PciChoice& c);
std::string pci_choice_text(const PciChoice& c);  // as typed, normalised

// What a pass reads of a function for its heading.
struct PciIdentity {
    uint16_t vendor = 0xFFFF, device = 0xFFFF;
    uint32_t class_rev = 0xFFFFFFFF;  // the double word at 08h: class code and revision
};
bool pci_matches(const PciChoice& c, const PciIdentity& id);

// "bb:dd.f [vvvv:dddd] [cccc] Class: Vendor Device (rev rr)"; without names
// (no pci.ids) "bb:dd.f [vvvv:dddd] [cccc] (rev rr)".
std::string pci_heading(const PciAddress& a, const PciIdentity& id);
