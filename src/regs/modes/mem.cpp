// MODE MEM: memory-mapped registers, the index an offset from BASEADR's
// physical address or from the start of a PCI function's memory BAR.
#include "regs/modes/modes.h"

#include <cstdio>

#include "pci/pciaddr.h"
#include "regs/memreg.h"

namespace {

bool address(int32_t index, uint64_t& address, int& digits) {
    address = mem_address(index);
    digits = 16;
    return true;
}

void record(RegisterAccess& a) {
    a.base = 0;
    a.membase = g.membar < 0 ? g.membase : 0;
    a.membar = g.membar;
    if (a.membar >= 0) a.barfn = g.pci_function;
}

std::string journal_text(const RegisterAccess& a) {
    const uint32_t off = static_cast<uint32_t>(a.index);
    if (a.membar >= 0)
        return "mode=MEM pci=" + pci_text(a.barfn) + " bar=" + std::to_string(a.membar) + " offset=" + hex_text(off, 8) +
               " width=" + std::to_string(a.width);
    return "mode=MEM address=" + hex_text(a.membase + off, 16) + " width=" + std::to_string(a.width);
}

void write(int32_t index, int32_t value, bool) { mem_write(index, value); }

}  // namespace

extern const ModeRules kMemMode{MEMmode, "MEM", Kw::ModeMem, false, 0, mem_read, write, nullptr, address, mem_base_line, record,
                                journal_text};
