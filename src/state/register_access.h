// How one register is reached: as the pass has it in force and hands it to
// register access, and as the journal records a write.
#pragma once

#include <compare>
#include <cstdint>

#include "pci/pciaddr.h"
#include "state/types.h"

// The access in force, as register access (src/regs/) takes it: the
// settings the description file's lines put in force for the register
// being handled, and the debug letters that trace or drop its port
// accesses. The pass builds it (reach_in_force() in state.h).
struct RegisterReach {
    AccessMode mode = Indexmode;
    int32_t index_io_port = 0, data_io_port = 0, base = 0;
    uint8_t width = 8;      // bits per port access
    uint8_t reg_width = 8;  // bits of the whole register
    uint8_t byte = 0;       // RDMSR: the byte of the MSR
    int cpu = 0;            // RDMSR: the CPU whose copy of the MSR
    uint64_t membase = 0;   // MEM: BASEADR's physical address (a BAR's address with membar)
    int8_t membar = -1;     // MEM: n of BASEADR BARn, -1 for a physical address
    uint64_t membar_size = 0;
    bool pci_chosen = false;  // --pci: INDEX32 on CF8h/CFCh reaches function
    PciAddress function;
    // INDEX32 on CF8h/CFCh: an index is an offset in the function, not an
    // address added to BASEADR
    bool function_offsets = false;
    bool read_again = false;  // a VOLATILE register: its configuration dwords are read anew
    // debug letters O, P and N for a line not passed over: trace the port
    // accesses, the sequences' too, and drop the index/data port writes
    bool trace_ports = false, trace_sequences = false, drop_index_writes = false;
    bool in_sequence = false;  // the access is a step of an OPEN or CLOSE sequence
};

// The ports of PCI's configuration mechanism: an INDEX32 index and data
// port pair there reaches PCI configuration space.
inline bool config_space_ports(int32_t index_io_port, int32_t data_io_port) {
    return index_io_port == 0xCF8 && data_io_port == 0xCFC;
}
// INDEX32 mode on CF8h/CFCh: PCI configuration space, offsets 0-FFFh of the
// function that BASEADR (or --pci) selects.
inline bool pci_ports(const RegisterReach& r) {
    return r.mode == INDEX32mode && config_space_ports(r.index_io_port, r.data_io_port);
}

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
