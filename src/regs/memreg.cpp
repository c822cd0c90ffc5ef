#include "regs/memreg.h"

#include <cstdio>
#include <string>

#include "fatal/fatal.h"
#include "state/state.h"
#include "platform/machine.h"
#include "grammar/grammar.h"
#include "regs/parse.h"

namespace {

std::string hex(uint64_t v, int digits = 1) {
    char b[24];
    std::snprintf(b, sizeof b, "%0*llX", digits, static_cast<unsigned long long>(v));
    return b;
}

[[noreturn]] void refuse(const std::string& what) { errorexit("Fehler, " + what, 51); }

// The register's place, checked before any access: inside 64 bits and
// aligned to its width (a device register is never reached across its bounds).
MemAddr address(int32_t index, int width) {
    const uint64_t offset = static_cast<uint32_t>(index);
    const uint64_t bytes = static_cast<uint64_t>(width / 8);
    MemAddr a;
    if (g.membase > ~offset || g.membase + offset > ~(bytes - 1))
        refuse("Speicherregister " + hex(g.membase, 16) + "h + " + hex(offset) + "h liegt jenseits von 64 Bit");
    a.phys = g.membase + offset;
    if (a.phys % bytes != 0)
        refuse("Speicherregister " + hex(a.phys, 16) + "h: " + std::to_string(width) + " Bit breit, aber nicht auf " +
               std::to_string(bytes) + " Bytes ausgerichtet");
    return a;
}

}  // namespace

void mem_base_line(std::string_view value) {
    const MemBase b = parse_mem_base(value);
    switch (b.kind) {
        case MemBase::Address:
            g.membase = b.address;
            g.membar = -1;
            return;
        case MemBase::Bar:
            refuse("BASEADR " + std::string(value) + " braucht eine PCI-Funktion (--pci=ADRESSE)");
        case MemBase::BadBar:
            refuse("BASEADR " + std::string(value) + ": es gibt nur BAR0 bis BAR5");
        case MemBase::BadNumber:
            break;
    }
    errorexit("$" + std::string(value) + " ####: Fehler bei Zahleingabe", 1);
}

uint64_t mem_address(int32_t index) { return address(index, 8).phys; }

int32_t mem_read(int32_t index) {
    const MemAddr a = address(index, g.Portbreite);
    return static_cast<int32_t>(mach().mem_in(g.Portbreite, a));
}

void mem_write(int32_t index, int32_t dat) {
    const MemAddr a = address(index, g.Portbreite);
    mach().mem_out(g.Portbreite, a, static_cast<uint32_t>(dat));
}
