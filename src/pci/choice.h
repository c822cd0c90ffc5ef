// Which PCI functions a run with --pci covers, and the line that heads each pass.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pci/pciaddr.h"

struct PciChoice {
    enum Kind { one, all, ids, slot } kind = one;
    PciAddress address;                       // one; slot: its bus and device (every function, any domain)
    std::optional<uint16_t> vendor, device;   // ids: an empty part matches every value
};

// "[DOMAIN:]BUS:DEV.FN", "all", "BUS:DEV" (two parts of at most two hex
// digits: every function of that device, as lspci -s takes it) or
// "VENDOR:DEVICE" (any other X:Y; either part may be empty, as lspci -d
// takes it); false for anything else.
bool parse_pci_choice(std::string_view s, PciChoice& c);
std::string pci_choice_text(const PciChoice& c);  // as typed, normalised

// What a pass reads of a function for its heading.
struct PciIdentity {
    uint16_t vendor = 0xFFFF, device = 0xFFFF;
    uint32_t class_rev = 0xFFFFFFFF;  // the double word at 08h: class code and revision
};
bool pci_matches(const PciChoice& c, const PciIdentity& id);
// slot: whether the function is one of that device's.
bool pci_in_slot(const PciChoice& c, const PciAddress& a);

// "bb:dd.f [vvvv:dddd] [cccc] Class: Vendor Device (rev rr)"; without names
// (no pci.ids) "bb:dd.f [vvvv:dddd] [cccc] (rev rr)".
std::string pci_heading(const PciAddress& a, const PciIdentity& id);
