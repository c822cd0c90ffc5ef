#include "regs/address.h"

#include "pci/pciaddr.h"

int32_t at(const RegisterReach& r, int32_t index) {
    return static_cast<int32_t>(static_cast<uint32_t>(index) + static_cast<uint32_t>(r.base));
}

int32_t at32(const RegisterReach& r, int32_t index) {
    // without --pci an index from 100h up reaches other functions, as stored files have it
    if (!pci_ports(r) || !(r.pci_chosen || r.function_offsets)) return at(r, index);
    return static_cast<int32_t>(pci_index_address(static_cast<uint32_t>(r.base), static_cast<uint32_t>(index),
                                                  r.pci_chosen ? &r.function : nullptr));
}
