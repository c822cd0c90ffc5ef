#include "regs/access.h"

#include <bitset>
#include <optional>

#include "numbers/numbers.h"
#include "fatal/fatal.h"
#include "pci/pciaddr.h"
#include "platform/machine.h"
#include "regs/address.h"
#include "regs/journal.h"
#include "regs/modes/modes.h"
#include "regs/portio.h"
#include "regs/portseq.h"
#include "state/state.h"

namespace {

bool g_writes_forbidden = false;  // for the whole call of regmill_main, both runs of --diff
bool g_reaching = false;          // a ReachingWrites lives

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

// For the journal: the value before a write, read again only when no read
// of this register went before (every writer but a quiet set command reads first).
int32_t old_value(int32_t index) {
    int32_t v;
    if (journal_active() && journal_old(index, v)) return v;
    return mode_rules(g.reg_mode).read(index);
}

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
int32_t find_capability(uint8_t id, int instance) {
    if (!(config_at(0x06, 16) & 0x10)) return -1;
    const int32_t pointer = (config_at(0x0E, 8) & 0x7F) == 2 ? 0x14 : 0x34;
    std::bitset<64> seen;  // the double words from 00h to FFh
    uint32_t at = config_at(pointer, 8) & 0xFC;
    while (at >= 0x40 && !seen[at / 4]) {
        seen[at / 4] = true;
        const uint32_t entry = config_at(static_cast<int32_t>(at), 16);
        if ((entry & 0xFF) == id && --instance == 0) return static_cast<int32_t>(at);
        at = (entry >> 8) & 0xFC;
    }
    return -1;
}

// Extended entries are a double word each: ID in bits 15-0, the next
// offset in bits 31-20; none at 100h reads 0 (or all ones without the space).
int32_t find_ext_capability(uint16_t id, int instance) {
    std::bitset<1024> seen;  // the double words from 000h to FFFh
    uint32_t at = 0x100;
    while (at >= 0x100 && !seen[at / 4]) {
        seen[at / 4] = true;
        const uint32_t header = config_at(static_cast<int32_t>(at), 32);
        if (header == 0 || header == 0xFFFFFFFFu) return -1;
        if ((header & 0xFFFF) == id && --instance == 0) return static_cast<int32_t>(at);
        at = (header >> 20) & 0xFFC;
    }
    return -1;
}

unsigned capability_list_cut(bool extended) {
    PciAddress a = g.pci_function;
    unsigned offset;
    if (!g.pci_chosen && !pci_from_cf8(pci_index_address(static_cast<uint32_t>(g.base), 0, nullptr), a, offset)) return 0;
    const unsigned size = mach().config_size(a);
    if (size == 0 || (!extended && !(config_at(0x06, 16) & 0x10))) return 0;  // no function, no list
    const unsigned served = static_cast<unsigned>(mach().config_space(a).size());
    return served < size ? served : 0;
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
    const ModeRules& mode = mode_rules(g.reg_mode);
    refuse_other_function(index);
    if (mode.refuse_place) mode.refuse_place(index);
    if (const std::optional<int32_t> kept = kept_config_read(index)) {
        if (journal_active()) journal_read(index, *kept);
        return *kept;
    }
    uint32_t flags = mach().pushf_cli();
    if (g.open_defined) replay_port_sequence(g.open_sequence, OpenBeforeRead);
    int32_t r = mode.read(index);
    if (journal_active()) journal_read(index, r);
    if (g.close_defined) replay_port_sequence(g.close_sequence, CloseAfterRead);
    mach().popf(flags);
    return r;
}

void setreg(int32_t index, int32_t dat, bool flush) {
    if (writes_forbidden() && !g_reaching) refuse_write(message(Msg::RegisterName, {hexl(index)}));
    const ModeRules& mode = mode_rules(g.reg_mode);
    refuse_other_function(index);
    if (mode.refuse_place) mode.refuse_place(index);
    uint32_t flags = mach().pushf_cli();
    if (g.open_defined) replay_port_sequence(g.open_sequence, OpenBeforeWrite);
    // debug letter N drops the index/data port writes: nothing to record then
    const bool dropped = g.debugN && !g.skip && mode.index_data;
    std::optional<JournalWrite> noted;
    const bool logged = mach().notes_writes() && !dropped;
    const int32_t old = (journal_active() || logged) && !dropped ? old_value(index) : 0;
    if (journal_active() && !dropped) noted.emplace(index, old, dat);
    mode.write(index, dat, flush);
    if (noted) noted->done();
    if (logged) mach().note_write(write_note(index, old, dat));
    if (g.close_defined) replay_port_sequence(g.close_sequence, CloseAfterWrite);
    g.dirty = true;
    g.config_reads.clear();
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

std::string_view mode_name(AccessMode m) { return mode_rules(m).name; }

bool absolute_address(int32_t index, uint64_t& address, int& digits) {
    const ModeRules& mode = mode_rules(g.reg_mode);
    return mode.address && mode.address(index, address, digits);
}

void forbid_writes(bool forbidden) { g_writes_forbidden = forbidden; }

bool writes_forbidden() { return g_writes_forbidden; }

ReachingWrites::ReachingWrites() : outer_(g_reaching) { g_reaching = true; }

ReachingWrites::~ReachingWrites() { g_reaching = outer_; }

void refuse_write(const std::string& what) { errorexit(Msg::DiffWritesNothing, {what}); }
