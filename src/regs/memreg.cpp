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

// The register's place, checked before any access: inside 64 bits and
// aligned to its width (a device register is never reached across its bounds).
MemAddr address(int32_t index, int width) {
    const uint64_t offset = static_cast<uint32_t>(index);
    const uint64_t bytes = static_cast<uint64_t>(width / 8);
    MemAddr a;
    if (g.membase > ~offset || g.membase + offset > ~(bytes - 1))
        errorexit(Msg::MemBeyond64Bits, {hex(g.membase, 16), hex(offset)});
    a.phys = g.membase + offset;
    if (a.phys % bytes != 0)
        errorexit(Msg::MemNotAligned, {hex(a.phys, 16), std::to_string(width), std::to_string(bytes)});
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
            errorexit(Msg::BarNeedsPci, {value});
        case MemBase::BadBar:
            errorexit(Msg::BarNumber, {value});
        case MemBase::BadNumber:
            break;
    }
    errorexit(Msg::HexNumberError, {"$" + std::string(value)});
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
