// MODE INDEX32: a 32-bit configuration index through an index and a data
// port, the register a byte lane of the double word there. On CF8h/CFCh
// that is PCI configuration space of the function --pci or BASEADR
// selects; a function of a PCI domain other than 0, which those ports
// cannot carry, is reached through the machine's configuration access.
#include "regs/modes/modes.h"

#include <unordered_map>

#include "fatal/fatal.h"
#include "numbers/numbers.h"
#include "pci/pciaddr.h"
#include "platform/machine.h"
#include "regs/access.h"
#include "regs/portio.h"
#include "regs/portseq.h"

namespace {

// Configuration dwords of PCI functions read in this pass (kept while a pass
// runs), by domain and CF8h address; forgotten at a write.
std::unordered_map<uint64_t, int32_t> g_config_reads;
bool g_keeping = false;

int32_t clear_low2(int32_t x) { return static_cast<int32_t>(static_cast<uint32_t>(x) & ~3u); }

// CF8h/CFCh reach PCI domain 0 only: a function of another domain that
// --pci chose is read and written through the machine's configuration access.
bool other_domain(const RegisterReach& r) { return pci_ports(r) && r.pci_chosen && r.function.domain != 0; }

// The offset inside the function of a configuration address.
unsigned config_offset(int32_t address) {
    PciAddress fn;
    unsigned offset = 0;
    pci_from_cf8(static_cast<uint32_t>(address), fn, offset);
    return offset | (static_cast<unsigned>(address) & 3u);
}

uint64_t config_key(const RegisterReach& r, int32_t address) {
    return (static_cast<uint64_t>(r.pci_chosen ? r.function.domain : 0) << 32) | (static_cast<uint32_t>(address) & ~3u);
}

int32_t read(const RegisterReach& r, int32_t index) {
    const int32_t address = at32(r, index);
    int32_t dw = other_domain(r) ? static_cast<int32_t>(mach().config_read(r.function, config_offset(address) & ~3u, 32))
                                 : cached_read(r, 32, address, clear_low2(address));
    if (pci_ports(r) && g_keeping) g_config_reads[config_key(r, address)] = dw;
    return byteselect(dw, static_cast<uint8_t>(address & 3), r.width);
}

void write(const RegisterReach& r, int32_t index, int32_t value, bool flush) {
    const int32_t address = at32(r, index);
    if (other_domain(r)) {
        mach().config_write(r.function, config_offset(address), r.width, static_cast<uint32_t>(value));
        return;
    }
    // PCI's data port has byte lanes: only the register's own bytes
    // are sent, as a neighbour's bits may clear when written back
    if (pci_ports(r)) {
        setportlane(r, r.width, clear_low2(address), static_cast<uint8_t>(address & 3), value, flush);
        return;
    }
    getreg(r, clear_low2(index));
    int32_t merged = byteset(cached_value(), value, static_cast<uint8_t>(index & 3), r.width);
    setportindex(r, 32, clear_low2(address), merged, flush);
}

// A register lies inside one double word: its bytes are lanes of the data
// port, and none reaches the next double word.
void refuse_place(const RegisterReach& r, int32_t index) {
    if ((static_cast<uint32_t>(at32(r, index)) & 3) + r.width / 8u > 4)
        errorexit(Msg::RegisterSplitsDword, {hexl(index), std::to_string(r.width)});
}

bool address(const RegisterReach& r, int32_t index, uint64_t& address, int& digits) {
    address = static_cast<uint32_t>(at32(r, index));  // with --pci, its function's
    digits = 8;
    return true;
}

void record(const RegisterReach& r, RegisterAccess& a) {
    a.index_io_port = r.index_io_port;
    a.data_io_port = r.data_io_port;
    if (!pci_ports(r)) return;
    a.config = static_cast<uint32_t>(at32(r, a.index));
    if (r.pci_chosen) a.domain = r.function.domain;
}

// A register of PCI configuration space: the CF8h address (domain 0 only
// has one), its function and offset.
std::string journal_text(const RegisterAccess& a) {
    if (a.config == 0) return index_data_text(a, "INDEX32");
    unsigned offset = 0;
    PciAddress fn;
    pci_from_cf8(a.config, fn, offset);
    fn.domain = a.domain;
    const std::string ports = a.domain == 0 ? " ports=0CF8/0CFC index=" + hex_text(a.config, 8) : "";
    return "mode=INDEX32" + ports + " pci=" + pci_text(fn) + " offset=" + hex_text(offset | (a.config & 3), 3) +
           " width=" + std::to_string(a.width);
}

std::string register_name(const RegisterReach& r, int32_t index) {
    return index_name(r, index) + (pci_ports(r) ? " (PCI " + pci_function_text(r) + ")" : "");
}

std::string hex2(uint32_t v) { return Hexbyte(static_cast<uint8_t>(v)) + "h"; }

// The function a configuration address selects, bb:dd.f.
std::string function_text(uint32_t a) {
    return Hexbyte(static_cast<uint8_t>(a >> 16)) + ":" + Hexbyte(static_cast<uint8_t>((a >> 11) & 0x1F)) + "." +
           std::to_string((a >> 8) & 7);
}

// The index is added to BASEADR: in a configuration address (enable bit
// 31) the offset is its low byte, and what is above it selects another
// function. On CF8h/CFCh inside a capability block, and everywhere under
// --pci, an index up to FFFh is an offset of the function (100h-FFFh its
// extended space) and one above ends the run.
void check_index(const IndexLineCheck& line) {
    const RegisterAccess& a = line.access;
    const uint32_t base = static_cast<uint32_t>(a.base);
    for (int i = 0; i < line.part_count; ++i)
        if (((base + static_cast<uint32_t>(line.parts[i])) & 3) + a.width / 8u > 4)
            return line.complain(Msg::FindRegisterSplitsDword, {hexl(line.parts[i]), std::to_string(a.width)});
    const bool mechanism1 = config_space_ports(a.index_io_port, a.data_io_port);
    for (int i = 0; mechanism1 && a.in_capability && i < line.part_count; ++i)
        if (static_cast<uint32_t>(line.parts[i]) > 0xFFF)
            return line.complain(Msg::FindIndexBeyondConfigSpace, {hexl(line.parts[i])});
    for (int i = 0; mechanism1 && !a.in_capability && i < line.part_count; ++i) {
        const uint32_t index = static_cast<uint32_t>(line.parts[i]);
        if (index <= 0xFF) continue;
        const uint32_t reached = base + index;
        const std::string with_pci = index > 0xFFF ? message(Msg::FindPciEndsRun) : message(Msg::FindPciOffset, {hexl(line.parts[i])});
        return line.complain(Msg::FindIndexDependsOnPci, {hexl(line.parts[i]), function_text(reached), hex2(reached), with_pci});
    }
    if (!(base & 0x80000000u)) return;
    if ((base & 0xFF) != 0 && base != line.reported_base) {
        line.reported_base = base;
        line.complain(Msg::FindBaseLowByte, {Hexlong(a.base), hex2(base), Hexlong(a.base & ~0xFF)});
    }
    for (int i = 0; !mechanism1 && i < line.part_count; ++i) {
        const uint32_t index = static_cast<uint32_t>(line.parts[i]);
        if (index <= 0xFF) continue;
        const uint32_t reached = base + index;
        line.complain(Msg::FindIndexReachesOther, {hexl(line.parts[i]), function_text(reached), hex2(reached), function_text(base),
                                                   Hexlong(static_cast<int32_t>(reached & ~0xFFu))});
        return;
    }
}

}  // namespace

std::optional<int32_t> kept_config_read(const RegisterReach& r, int32_t index) {
    if (!pci_ports(r) || !g_keeping || r.read_again || sequence_defined(Sequence::Open) ||
        sequence_defined(Sequence::Close))
        return std::nullopt;
    const int32_t address = at32(r, index);
    const auto it = g_config_reads.find(config_key(r, address));
    if (it == g_config_reads.end()) return std::nullopt;
    return byteselect(it->second, static_cast<uint8_t>(address & 3), r.width);
}

void keep_config_reads(bool on) {
    g_config_reads.clear();
    g_keeping = on;
}

void forget_config_reads() { g_config_reads.clear(); }

extern const ModeRules kIndex32Mode{.mode = INDEX32mode, .name = "INDEX32", .keyword = Kw::ModeIndex32, .index_data = true,
                                    .read = read, .write = write, .refuse_place = refuse_place, .address = address,
                                    .record = record, .journal_text = journal_text, .register_name = register_name,
                                    .check_index = check_index, .reaches_functions = config_space_ports};
