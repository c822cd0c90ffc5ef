#include "regs/access.h"

#include <bitset>
#include <optional>

#include "x86/flatmem.h"
#include "numbers/numbers.h"
#include "fatal/fatal.h"
#include "platform/console.h"
#include "pci/pciaddr.h"
#include "platform/machine.h"
#include "regs/address.h"
#include "regs/journal.h"
#include "regs/memreg.h"
#include "regs/portio.h"
#include "regs/portseq.h"
#include "state/state.h"

namespace {

bool g_writes_forbidden = false;  // for the whole call of regmill_main, both runs of --diff

int32_t clear_low2(int32_t x) { return static_cast<int32_t>(static_cast<uint32_t>(x) & ~3u); }



// CF8h/CFCh reach PCI domain 0 only: a function of another domain that
// --pci chose is read and written through the machine's configuration access.
bool other_domain() { return pci_ports_in_force(g.reg_mode) && g.pci_chosen && g.pci_function.domain != 0; }

// The offset inside the function of a configuration address.
unsigned config_offset(int32_t address) {
    PciAddress fn;
    unsigned offset = 0;
    pci_from_cf8(static_cast<uint32_t>(address), fn, offset);
    return offset | (static_cast<unsigned>(address) & 3u);
}

// The index/data read of Indexmode and INDEX32mode, through the one-entry
// cache. A hit needs the same register reached the same way: mode, ports,
// base plus index and width; anything else would hand one chip's value to another.
int32_t cached_read(uint8_t width, int32_t key, int32_t port_index) {
    const bool hit = !g.dirty && key == g.lastindex && g.reg_mode == g.lastmode &&
                     g.index_io_port == g.last_index_port && g.data_io_port == g.last_data_port && width == g.lastwidth;
    if (!hit) {
        setport(width, g.index_io_port, port_index, false);
        mach().settle();
        g.last_value = getport(width, g.data_io_port);
        g.dirty = false;
        g.lastindex = key;
        g.lastmode = g.reg_mode;
        g.last_index_port = g.index_io_port;
        g.last_data_port = g.data_io_port;
        g.lastwidth = width;
    }
    return g.last_value;
}

int32_t read_mode(int32_t index) {
    switch (g.reg_mode) {
        case Direct:
            return getport(g.port_width_bits, at(index));
        case Indexmode:
            return cached_read(g.port_width_bits, at(index), at(index));
        case INDEX32mode: {
            const int32_t address = at32(index);
            int32_t dw = other_domain()
                             ? static_cast<int32_t>(mach().config_read(g.pci_function, config_offset(address) & ~3u, 32))
                             : cached_read(32, address, clear_low2(address));
            return byteselect(dw, static_cast<uint8_t>(address & 3), g.port_width_bits);
        }
        case RDMSR:
            getMSR(at(index));
            return g.msr_image[g.reg_byte & 7];
        case CR0reg:
            return in_virtual_mode() ? g.cr0_virtual : Get_CR0();
        case MEMmode:
            return mem_read(index);
    }
    return 0;
}

void write_cr0(int32_t dat) {
    if (in_virtual_mode()) {
        g.cr0_virtual = dat;
        return;
    }
    con().write(message(Msg::Cr0ToSet));
    con().writeln(Hexlong(dat));
    const uint32_t v = static_cast<uint32_t>(dat);
    mach().write_cr0(v | 0x40000000u);
    legacy().wbinvd();
    mach().write_cr0(v);
    legacy().wbinvd();
}

void write_mode(int32_t index, int32_t dat, bool flush) {
    switch (g.reg_mode) {
        case Direct:
            setport(g.port_width_bits, at(index), dat, flush);
            break;
        case Indexmode:
            setportindex(g.port_width_bits, at(index), dat, flush);
            break;
        case INDEX32mode: {
            const int32_t address = at32(index);
            if (other_domain()) {
                mach().config_write(g.pci_function, config_offset(address), g.port_width_bits, static_cast<uint32_t>(dat));
                break;
            }
            // PCI's data port has byte lanes: only the register's own bytes
            // are sent, as a neighbour's bits may clear when written back
            if (pci_ports_in_force(g.reg_mode)) {
                setportlane(g.port_width_bits, clear_low2(address), static_cast<uint8_t>(address & 3), dat, flush);
                break;
            }
            getreg(clear_low2(index));
            int32_t merged = byteset(g.last_value, dat, static_cast<uint8_t>(index & 3), g.port_width_bits);
            setportindex(32, clear_low2(address), merged, flush);
            break;
        }
        case RDMSR:
            // msr_image may hold another MSR: merge the byte into this one's contents
            getMSR(at(index));
            g.msr_image[g.reg_byte & 7] = static_cast<uint8_t>(dat & 0xFF);
            setMSR(at(index));
            break;
        case CR0reg:
            write_cr0(dat);
            break;
        case MEMmode:
            mem_write(index, dat);
            break;
    }
}

// Under --pci every access stays in the chosen function: an offset above
// FFFh, and CF8h/CFCh reached in another mode, would select another one.
void refuse_other_function(int32_t index) {
    if (pci_ports_in_force(g.reg_mode) && (g.pci_chosen || g.function_offsets) &&
        static_cast<uint32_t>(index) > static_cast<uint32_t>(kPciIndexMax))
        errorexit(Msg::IndexBeyondConfigSpace, {hexl(index)});
    if (!g.pci_chosen) return;
    const auto pci_port = [](int32_t port) { return (port & 0xFFFF) >= 0xCF8 && (port & 0xFFFF) <= 0xCFF; };
    if ((g.reg_mode == Indexmode && (pci_port(g.index_io_port) || pci_port(g.data_io_port))) ||
        (g.reg_mode == Direct && pci_port(at(index))))
        errorexit(Msg::PciOtherMode, {mode_name(g.reg_mode), hexl(index)});
}

// A register of INDEX32 mode lies inside one double word: its bytes are
// lanes of the data port, and none reaches the next double word.
void refuse_split_register(int32_t index) {
    if (g.reg_mode != INDEX32mode) return;
    if ((static_cast<uint32_t>(at32(index)) & 3) + g.port_width_bits / 8u > 4)
        errorexit(Msg::RegisterSplitsDword, {hexl(index), std::to_string(g.port_width_bits)});
}

// For the journal: the value before a write, read again only when no read
// of this register went before (every writer but a quiet set command reads first).
int32_t old_value(int32_t index) {
    int32_t v;
    if (journal_active() && journal_old(index, v)) return v;
    return read_mode(index);
}

}  // namespace

namespace {

// One value of configuration space of the function, as an INDEX32 register of that width.
uint32_t config_at(int32_t offset, uint8_t width) {
    const AccessMode mode = g.reg_mode;
    const uint8_t w = g.port_width_bits;
    const bool offsets = g.function_offsets;
    g.reg_mode = INDEX32mode;
    g.port_width_bits = width;
    g.function_offsets = true;
    const uint32_t v = static_cast<uint32_t>(getreg(offset));
    g.reg_mode = mode;
    g.port_width_bits = w;
    g.function_offsets = offsets;
    return v;
}

}  // namespace

// A list begins at the pointer at 34h (14h in a CardBus bridge's header,
// type 2) when status bit 4 says there is one; each entry is an ID byte and
// the next pointer, whose two low bits are reserved. A pointer seen before
// ends the walk: the list runs in a circle.
int32_t find_capability(uint8_t id) {
    if (!(config_at(0x06, 16) & 0x10)) return -1;
    const int32_t pointer = (config_at(0x0E, 8) & 0x7F) == 2 ? 0x14 : 0x34;
    std::bitset<64> seen;  // the double words from 00h to FFh
    uint32_t at = config_at(pointer, 8) & 0xFC;
    while (at >= 0x40 && !seen[at / 4]) {
        seen[at / 4] = true;
        const uint32_t entry = config_at(static_cast<int32_t>(at), 16);
        if ((entry & 0xFF) == id) return static_cast<int32_t>(at);
        at = (entry >> 8) & 0xFC;
    }
    return -1;
}

// Extended entries are a double word each: ID in bits 15-0, the next
// offset in bits 31-20; none at 100h reads 0 (or all ones without the space).
int32_t find_ext_capability(uint16_t id) {
    std::bitset<1024> seen;  // the double words from 000h to FFFh
    uint32_t at = 0x100;
    while (at >= 0x100 && !seen[at / 4]) {
        seen[at / 4] = true;
        const uint32_t header = config_at(static_cast<int32_t>(at), 32);
        if (header == 0 || header == 0xFFFFFFFFu) return -1;
        if ((header & 0xFFFF) == id) return static_cast<int32_t>(at);
        at = (header >> 20) & 0xFFC;
    }
    return -1;
}

std::string pci_function_text() {
    if (g.pci_chosen) return pci_text(g.pci_function);
    PciAddress a;
    unsigned offset;
    const uint32_t address = pci_index_address(static_cast<uint32_t>(g.base), 0, g.pci_chosen ? &g.pci_function : nullptr);
    if (!pci_from_cf8(address, a, offset)) return "?";
    return pci_text(a);
}


int32_t getreg(int32_t index) {
    refuse_other_function(index);
    refuse_split_register(index);
    uint32_t flags = mach().pushf_cli();
    if (g.open_defined) replay_port_sequence(g.open_sequence, OpenBeforeRead);
    int32_t r = read_mode(index);
    if (journal_active()) journal_read(index, r);
    if (g.close_defined) replay_port_sequence(g.close_sequence, CloseAfterRead);
    mach().popf(flags);
    return r;
}

void setreg(int32_t index, int32_t dat, bool flush) {
    if (writes_forbidden()) refuse_write(message(Msg::RegisterName, {hexl(index)}));
    refuse_other_function(index);
    refuse_split_register(index);
    uint32_t flags = mach().pushf_cli();
    if (g.open_defined) replay_port_sequence(g.open_sequence, OpenBeforeWrite);
    // debug letter N drops the index/data port writes: nothing to record then
    const bool dropped = g.debugN && !g.skip && (g.reg_mode == Indexmode || g.reg_mode == INDEX32mode);
    std::optional<JournalWrite> noted;
    const bool logged = mach().notes_writes() && !dropped;
    const int32_t old = (journal_active() || logged) && !dropped ? old_value(index) : 0;
    if (journal_active() && !dropped) noted.emplace(index, old, dat);
    write_mode(index, dat, flush);
    if (noted) noted->done();
    if (logged) mach().note_write(write_note(index, old, dat));
    if (g.close_defined) replay_port_sequence(g.close_sequence, CloseAfterWrite);
    g.dirty = true;
    mach().popf(flags);
}

int32_t getregx() {
    uint32_t v = 0;
    const int parts = g.port_width_bits ? g.reg_width / g.port_width_bits : 0;
    for (int i = 0; i < parts && i < 4; ++i) {
        uint32_t r = static_cast<uint32_t>(getreg(g.index[static_cast<std::size_t>(i)]));
        if (g.port_width_bits == 8) v |= (r & 0xFF) << (8 * i);
        else if (g.port_width_bits == 16 && i < 2) v |= (r & 0xFFFF) << (16 * i);
        else if (g.port_width_bits == 32 && i == 0) v = r;
    }
    return static_cast<int32_t>(v);
}

int32_t byteselect(int32_t x, uint8_t ab, uint8_t access_width) {
    const uint32_t u = static_cast<uint32_t>(x);
    if (access_width == 32) return x;
    if (ab > 3) return 0;
    if (access_width == 16) return static_cast<int32_t>((u >> (8 * ab)) & 0xFFFF);
    return static_cast<int32_t>((u >> (8 * ab)) & 0xFF);
}

int32_t byteset(int32_t x, int32_t dat, uint8_t ab, uint8_t access_width) {
    uint32_t u = static_cast<uint32_t>(x), d = static_cast<uint32_t>(dat);
    if (access_width == 32) return dat;
    if (access_width == 16 && ab <= 2) {
        u = (u & ~(0xFFFFu << (8 * ab))) | ((d & 0xFFFF) << (8 * ab));
    } else if (access_width == 8 && ab <= 3) {
        u = (u & ~(0xFFu << (8 * ab))) | ((d & 0xFF) << (8 * ab));
    }
    return static_cast<int32_t>(u);
}

void getMSR(int32_t index) {
    uint64_t v = mach().rdmsr(g.msr_cpu, static_cast<uint32_t>(index));
    for (int i = 0; i < 8; ++i) g.msr_image[static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

void setMSR(int32_t index) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(g.msr_image[static_cast<std::size_t>(i)]) << (8 * i);
    mach().wrmsr(g.msr_cpu, static_cast<uint32_t>(index), v);
}

std::string_view mode_name(AccessMode m) {
    switch (m) {
        case Direct: return "DIRECT";
        case Indexmode: return "INDEX";
        case INDEX32mode: return "INDEX32";
        case RDMSR: return "RDMSR";
        case CR0reg: return "CR0";
        case MEMmode: return "MEM";
    }
    return "";
}

bool absolute_address(int32_t index, uint64_t& address, int& digits) {
    address = static_cast<uint32_t>(at(index));
    digits = 8;
    switch (g.reg_mode) {
        case Direct:
            address &= 0xFFFF;
            digits = 4;
            return true;
        case INDEX32mode:
            address = static_cast<uint32_t>(at32(index));  // with --pci, its function's
            return true;
        case RDMSR:
            return true;
        case MEMmode:
            address = mem_address(index);
            digits = 16;
            return true;
        case Indexmode:
        case CR0reg:
            return false;
    }
    return false;
}

void forbid_writes(bool forbidden) { g_writes_forbidden = forbidden; }

bool writes_forbidden() { return g_writes_forbidden; }

void refuse_write(const std::string& what) { errorexit(Msg::DiffWritesNothing, {what}); }
