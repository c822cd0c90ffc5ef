// How one register is reached, as the access unit reaches it and the
// journal records it.
#pragma once

#include <compare>
#include <cstdint>

#include "pci/pciaddr.h"
#include "state/types.h"

// How one register is reached: what a write touches, and what an index
// line of the description file puts in force.
struct RegisterAccess {
    AccessMode mode = Indexmode;
    int32_t index_io_port = 0, data_io_port = 0, base = 0;
    int32_t index = 0;
    uint64_t membase = 0;  // MEM: BASEADR's address
    int8_t membar = -1;    // MEM: BASEADR BARn's n
    PciAddress barfn;      // MEM with BARn: the function (--pci) whose BAR it is
    uint32_t config = 0;   // INDEX32 on CF8h/CFCh: the configuration address (function and offset)
    uint16_t domain = 0;   // and the function's PCI domain, which the address cannot carry
    uint8_t line_byte = 0;
    int cpu = 0;        // RDMSR: the CPU whose copy of the MSR
    uint8_t width = 8;  // bits per port access
    int parts = 1;
    bool in_capability = false;  // an index line of a CAPABILITY block: its index counts from the capability
    auto operator<=>(const RegisterAccess&) const = default;
};
