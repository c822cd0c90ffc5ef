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

namespace {

bool g_writes_forbidden = false;  // for the whole call of regmill_main, both runs of --diff
bool g_reaching = false;          // a ReachingWrites lives

// Under --pci every access stays in the chosen function: an offset above
// FFFh, and CF8h/CFCh reached in another mode, would select another one.
void refuse_other_function(const ModeRules& mode, const RegisterReach& r, int32_t index) {
    if (pci_ports(r) && (r.pci_chosen || r.function_offsets) &&
        static_cast<uint32_t>(index) > static_cast<uint32_t>(kPciIndexMax))
        errorexit(Msg::IndexBeyondConfigSpace, {hexl(index)});
    if (!r.pci_chosen) return;
    if (mode.reaches_config_ports && mode.reaches_config_ports(r, index))
        errorexit(Msg::PciOtherMode, {mode.name, hexl(index)});
}

// For the journal: the value before a write, read again only when no read
// of this register went before (every writer but a quiet set command reads first).
int32_t old_value(const RegisterReach& r, int32_t index) {
    int32_t v;
    if (journal_active() && journal_old(r, index, v)) return v;
    return mode_rules(r.mode).read(r, index);
}

// One value of configuration space of the function, as an INDEX32 register of that width.
uint32_t config_at(const RegisterReach& r, int32_t offset, uint8_t width) {
    RegisterReach in_function = r;
    in_function.mode = INDEX32mode;
    in_function.width = width;
    in_function.function_offsets = true;
    return static_cast<uint32_t>(getreg(in_function, offset));
}

// A write changed what the registers read: the next read goes to the hardware.
void forget_reads() {
    forget_cached_read();
    forget_config_reads();
}

}  // namespace

// A list begins at the pointer at 34h (14h in a CardBus bridge's header,
// type 2) when status bit 4 says there is one; each entry is an ID byte and
// the next pointer, whose two low bits are reserved. A pointer seen before
// ends the walk: the list runs in a circle.
int32_t find_capability(const RegisterReach& r, uint8_t id, int instance) {
    if (!(config_at(r, 0x06, 16) & 0x10)) return -1;
    const int32_t pointer = (config_at(r, 0x0E, 8) & 0x7F) == 2 ? 0x14 : 0x34;
    std::bitset<64> seen;  // the double words from 00h to FFh
    uint32_t at = config_at(r, pointer, 8) & 0xFC;
    while (at >= 0x40 && !seen[at / 4]) {
        seen[at / 4] = true;
        const uint32_t entry = config_at(r, static_cast<int32_t>(at), 16);
        if ((entry & 0xFF) == id && --instance == 0) return static_cast<int32_t>(at);
        at = (entry >> 8) & 0xFC;
    }
    return -1;
}

// Extended entries are a double word each: ID in bits 15-0, the next
// offset in bits 31-20; none at 100h reads 0 (or all ones without the space).
int32_t find_ext_capability(const RegisterReach& r, uint16_t id, int instance) {
    std::bitset<1024> seen;  // the double words from 000h to FFFh
    uint32_t at = 0x100;
    while (at >= 0x100 && !seen[at / 4]) {
        seen[at / 4] = true;
        const uint32_t header = config_at(r, static_cast<int32_t>(at), 32);
        if (header == 0 || header == 0xFFFFFFFFu) return -1;
        if ((header & 0xFFFF) == id && --instance == 0) return static_cast<int32_t>(at);
        at = (header >> 20) & 0xFFC;
    }
    return -1;
}

unsigned capability_list_cut(const RegisterReach& r, bool extended) {
    PciAddress a = r.function;
    unsigned offset;
    if (!r.pci_chosen && !pci_from_cf8(pci_index_address(static_cast<uint32_t>(r.base), 0, nullptr), a, offset)) return 0;
    const unsigned size = mach().config_size(a);
    if (size == 0 || (!extended && !(config_at(r, 0x06, 16) & 0x10))) return 0;  // no function, no list
    const unsigned served = static_cast<unsigned>(mach().config_space(a).size());
    return served < size ? served : 0;
}

std::string pci_function_text(const RegisterReach& r) {
    if (r.pci_chosen) return pci_text(r.function);
    PciAddress a;
    unsigned offset;
    const uint32_t address = pci_index_address(static_cast<uint32_t>(r.base), 0, nullptr);
    if (!pci_from_cf8(address, a, offset)) return "?";
    return pci_text(a);
}


void reset_register_access() {
    forget_cached_read();
    keep_config_reads(false);
    reset_cr0_copy();
    reset_port_sequences();
}

int32_t getreg(const RegisterReach& r, int32_t index) {
    const ModeRules& mode = mode_rules(r.mode);
    refuse_other_function(mode, r, index);
    if (mode.refuse_place) mode.refuse_place(r, index);
    if (const std::optional<int32_t> kept = kept_config_read(r, index)) {
        if (journal_active()) journal_read(r, index, *kept);
        return *kept;
    }
    uint32_t flags = mach().pushf_cli();
    if (sequence_defined(Sequence::Open)) replay_port_sequence(r, Sequence::Open, OpenBeforeRead);
    int32_t v = mode.read(r, index);
    if (journal_active()) journal_read(r, index, v);
    if (sequence_defined(Sequence::Close)) replay_port_sequence(r, Sequence::Close, CloseAfterRead);
    mach().popf(flags);
    return v;
}

void setreg(const RegisterReach& r, int32_t index, int32_t dat, bool flush) {
    if (writes_forbidden() && !g_reaching) refuse_write(message(Msg::RegisterName, {hexl(index)}));
    const ModeRules& mode = mode_rules(r.mode);
    refuse_other_function(mode, r, index);
    if (mode.refuse_place) mode.refuse_place(r, index);
    uint32_t flags = mach().pushf_cli();
    if (sequence_defined(Sequence::Open)) replay_port_sequence(r, Sequence::Open, OpenBeforeWrite);
    // debug letter N drops the index/data port writes: nothing to record then
    const bool dropped = r.drop_index_writes && mode.index_data;
    std::optional<JournalWrite> noted;
    const bool logged = mach().notes_writes() && !dropped;
    const int32_t old = (journal_active() || logged) && !dropped ? old_value(r, index) : 0;
    if (journal_active() && !dropped) noted.emplace(r, index, old, dat);
    mode.write(r, index, dat, flush);
    if (noted) noted->done();
    if (logged) mach().note_write(write_note(r, index, old, dat));
    if (sequence_defined(Sequence::Close)) replay_port_sequence(r, Sequence::Close, CloseAfterWrite);
    forget_reads();
    mach().popf(flags);
}

int32_t getregx(const RegisterReach& r, const std::array<int32_t, 4>& index) {
    uint32_t v = 0;
    const int parts = r.width ? r.reg_width / r.width : 0;
    for (int i = 0; i < parts && i < 4; ++i) {
        uint32_t part = static_cast<uint32_t>(getreg(r, index[static_cast<std::size_t>(i)]));
        if (r.width == 8) v |= (part & 0xFF) << (8 * i);
        else if (r.width == 16 && i < 2) v |= (part & 0xFFFF) << (16 * i);
        else if (r.width == 32 && i == 0) v = part;
    }
    return static_cast<int32_t>(v);
}

std::string_view mode_name(AccessMode m) { return mode_rules(m).name; }

bool absolute_address(const RegisterReach& r, int32_t index, uint64_t& address, int& digits) {
    const ModeRules& mode = mode_rules(r.mode);
    return mode.address && mode.address(r, index, address, digits);
}

void forbid_writes(bool forbidden) { g_writes_forbidden = forbidden; }

bool writes_forbidden() { return g_writes_forbidden; }

ReachingWrites::ReachingWrites() : outer_(g_reaching) { g_reaching = true; }

ReachingWrites::~ReachingWrites() { g_reaching = outer_; }

void refuse_write(const std::string& what) { errorexit(Msg::DiffWritesNothing, {what}); }
