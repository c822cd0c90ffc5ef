#include "regs/address.h"

#include "pci/pciaddr.h"
#include "state/state.h"

int32_t at(int32_t index) { return static_cast<int32_t>(static_cast<uint32_t>(index) + static_cast<uint32_t>(g.base)); }

int32_t at32(int32_t index) {
    // without --pci an index from 100h up reaches other functions, as stored files have it
    if (!pci_ports_in_force(g.reg_mode) || !(g.pci_chosen || g.function_offsets)) return at(index);
    return static_cast<int32_t>(pci_index_address(static_cast<uint32_t>(g.base), static_cast<uint32_t>(index),
                                                  g.pci_chosen ? &g.pci_function : nullptr));
}
