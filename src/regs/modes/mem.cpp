// MODE MEM: memory-mapped registers, the index an offset from BASEADR's
// physical address or from the start of a PCI function's memory BAR. A
// register is one access of the port width, aligned to it.
#include "regs/modes/modes.h"

#include "fatal/fatal.h"
#include "grammar/grammar.h"
#include "numbers/numbers.h"
#include "pci/pciaddr.h"
#include "platform/machine.h"

namespace {

std::string hex(uint64_t v, int digits = 1) { return hex_text(v, digits); }

// The register's place, checked before any access: inside 64 bits and
// aligned to its width (a device register is never reached across its bounds).
MemAddr place(const RegisterReach& r, int32_t index, int width) {
    const uint64_t offset = static_cast<uint32_t>(index);
    const uint64_t bytes = static_cast<uint64_t>(width / 8);
    MemAddr a;
    if (r.membar >= 0) {
        if (offset + bytes > r.membar_size)
            errorexit(Msg::BarPastEnd, {hex(offset), std::to_string(r.membar), pci_text(r.function), hex(r.membar_size)});
        a.bar = r.membar;
        a.pci = r.function;
        a.offset = offset;
    }
    if (r.membase > ~offset || r.membase + offset > ~(bytes - 1))
        errorexit(Msg::MemBeyond64Bits, {hex(r.membase, 16), hex(offset)});
    a.phys = r.membase + offset;  // a BAR's base: the address the header holds
    if (a.phys % bytes != 0)
        errorexit(Msg::MemNotAligned, {hex(a.phys, 16), std::to_string(width), std::to_string(bytes)});
    return a;
}

// BARn of the function --pci chooses, as its configuration header holds it:
// a memory BAR (bit 0 clear) that the header type has, 64 bits wide where its
// type bits 2-1 say so (the next BAR holds the high half), assigned (not 0),
// with memory behind it whose size the machine knows. Nothing is written:
// the size comes from the machine, not from sizing the BAR.
void bar_base(int n, RegisterReach& r) {
    const std::string bar = "BAR" + std::to_string(n);
    if (!r.pci_chosen) errorexit(Msg::BarNeedsPci, {bar});
    const PciAddress& fn = r.function;
    const std::string name = pci_text(fn);
    const unsigned type = mach().config_read(fn, 0x0E, 8) & 0x7F;
    const int bars = type == 0 ? 6 : type == 1 ? 2 : 1;
    if (n >= bars) errorexit(Msg::BarNotInHeader, {bar, name, std::to_string(type), std::to_string(bars)});
    const uint32_t lo = mach().config_read(fn, 0x10 + 4 * static_cast<unsigned>(n), 32);
    if (lo & 1) errorexit(Msg::BarIsIo, {bar, name});
    uint64_t base = lo & ~0xFull;
    if (((lo >> 1) & 3) == 2) {
        if (n + 1 >= bars) errorexit(Msg::BarNoHighHalf, {bar, name, std::to_string(n + 1)});
        base |= static_cast<uint64_t>(mach().config_read(fn, 0x14 + 4 * static_cast<unsigned>(n), 32)) << 32;
    }
    if (base == 0) errorexit(Msg::BarUnassigned, {bar, name});
    const uint64_t size = mach().bar_size(fn, n, base);
    if (size == 0) errorexit(Msg::BarNoMemory, {bar, name, hex(base, 16)});
    r.membase = base;
    r.membar = static_cast<int8_t>(n);
    r.membar_size = size;
}

// A physical address of up to 64 bits, or BARn.
void base_line(std::string_view value, RegisterReach& r) {
    const MemBase b = parse_mem_base(value);
    switch (b.kind) {
        case MemBase::Address:
            r.membase = b.address;
            r.membar = -1;
            return;
        case MemBase::Bar:
            return bar_base(b.bar, r);
        case MemBase::BadBar:
            errorexit(Msg::BarNumber, {value});
        case MemBase::BadNumber:
            break;
    }
    errorexit(Msg::HexNumberError, {"$" + std::string(value)});
}

int32_t read(const RegisterReach& r, int32_t index) {
    const MemAddr a = place(r, index, r.width);
    return static_cast<int32_t>(mach().mem_in(r.width, a));
}

void write(const RegisterReach& r, int32_t index, int32_t value, bool) {
    const MemAddr a = place(r, index, r.width);
    mach().mem_out(r.width, a, static_cast<uint32_t>(value));
}

bool address(const RegisterReach& r, int32_t index, uint64_t& address, int& digits) {
    address = place(r, index, 8).phys;
    digits = 16;
    return true;
}

void record(const RegisterReach& r, RegisterAccess& a) {
    a.base = 0;
    a.membase = r.membar < 0 ? r.membase : 0;
    a.membar = r.membar;
    if (a.membar >= 0) a.barfn = r.function;
}

std::string journal_text(const RegisterAccess& a) {
    const uint32_t off = static_cast<uint32_t>(a.index);
    if (a.membar >= 0)
        return "mode=MEM pci=" + pci_text(a.barfn) + " bar=" + std::to_string(a.membar) + " offset=" + hex(off, 8) +
               " width=" + std::to_string(a.width);
    return "mode=MEM address=" + hex(a.membase + off, 16) + " width=" + std::to_string(a.width);
}

// With its address, all of it that the value needs, at least eight digits.
std::string register_name(const RegisterReach& r, int32_t index) {
    uint64_t at;
    int digits;
    const std::string name = index_name(r, index);
    if (!address(r, index, at, digits)) return name;
    return name + " (" + hex(at, at > 0xFFFFFFFFu ? 16 : 8) + "h)";
}

// As base_line reads it, without the BAR's function: that is --pci's.
void check_base(std::string_view value, RegisterReach& r, const Complain& complain) {
    const MemBase b = parse_mem_base(value);
    if (b.kind == MemBase::Address) r.membase = b.address, r.membar = -1;
    else if (b.kind == MemBase::Bar) r.membar = static_cast<int8_t>(b.bar);
    else if (b.kind == MemBase::BadBar) complain(Msg::FindBarNumber, {value});
    else complain(Msg::FindBadAddress, {value});
}

// A memory register is reached by one access of its width at an address
// aligned to it; a BAR's start is aligned to its size, at least 16 bytes.
void check_index(const IndexLineCheck& line) {
    const RegisterAccess& a = line.access;
    const uint64_t bytes = a.width / 8u, off = static_cast<uint32_t>(a.index);
    const uint64_t at = a.membar >= 0 ? off : a.membase + off;
    if (a.membar < 0 && (a.membase > ~off || at > ~(bytes - 1))) return line.complain(Msg::FindMemBeyond64Bits, {});
    if (at % bytes != 0)
        line.complain(Msg::FindMemNotAligned, {hexl(static_cast<int32_t>(a.index)), std::to_string(a.width), std::to_string(bytes)});
}

}  // namespace

extern const ModeRules kMemMode{.mode = MEMmode, .name = "MEM", .keyword = Kw::ModeMem, .read = read, .write = write,
                                .address = address, .base_line = base_line, .record = record, .journal_text = journal_text,
                                .register_name = register_name, .check_base = check_base, .check_index = check_index};
