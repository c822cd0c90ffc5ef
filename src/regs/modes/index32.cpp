// MODE INDEX32: a 32-bit configuration index through an index and a data
// port, the register a byte lane of the double word there. On CF8h/CFCh
// that is PCI configuration space of the function --pci or BASEADR
// selects; a function of a PCI domain other than 0, which those ports
// cannot carry, is reached through the machine's configuration access.
#include "regs/modes/modes.h"

#include "fatal/fatal.h"
#include "numbers/numbers.h"
#include "pci/pciaddr.h"
#include "platform/machine.h"
#include "regs/access.h"
#include "regs/portio.h"

namespace {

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

uint64_t config_key(int32_t address) {
    return (static_cast<uint64_t>(g.pci_chosen ? g.pci_function.domain : 0) << 32) | (static_cast<uint32_t>(address) & ~3u);
}

int32_t read(int32_t index) {
    const int32_t address = at32(index);
    int32_t dw = other_domain() ? static_cast<int32_t>(mach().config_read(g.pci_function, config_offset(address) & ~3u, 32))
                                : cached_read(32, address, clear_low2(address));
    if (pci_ports_in_force(g.reg_mode) && g.keep_config_reads) g.config_reads[config_key(address)] = dw;
    return byteselect(dw, static_cast<uint8_t>(address & 3), g.port_width_bits);
}

void write(int32_t index, int32_t value, bool flush) {
    const int32_t address = at32(index);
    if (other_domain()) {
        mach().config_write(g.pci_function, config_offset(address), g.port_width_bits, static_cast<uint32_t>(value));
        return;
    }
    // PCI's data port has byte lanes: only the register's own bytes
    // are sent, as a neighbour's bits may clear when written back
    if (pci_ports_in_force(g.reg_mode)) {
        setportlane(g.port_width_bits, clear_low2(address), static_cast<uint8_t>(address & 3), value, flush);
        return;
    }
    getreg(clear_low2(index));
    int32_t merged = byteset(g.last_value, value, static_cast<uint8_t>(index & 3), g.port_width_bits);
    setportindex(32, clear_low2(address), merged, flush);
}

// A register lies inside one double word: its bytes are lanes of the data
// port, and none reaches the next double word.
void refuse_place(int32_t index) {
    if ((static_cast<uint32_t>(at32(index)) & 3) + g.port_width_bits / 8u > 4)
        errorexit(Msg::RegisterSplitsDword, {hexl(index), std::to_string(g.port_width_bits)});
}

bool address(int32_t index, uint64_t& address, int& digits) {
    address = static_cast<uint32_t>(at32(index));  // with --pci, its function's
    digits = 8;
    return true;
}

void record(RegisterAccess& a) {
    a.index_io_port = g.index_io_port;
    a.data_io_port = g.data_io_port;
    if (!pci_ports_in_force(a.mode)) return;
    a.config = static_cast<uint32_t>(at32(a.index));
    if (g.pci_chosen) a.domain = g.pci_function.domain;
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

}  // namespace

std::optional<int32_t> kept_config_read(int32_t index) {
    if (g.reg_mode != INDEX32mode || !pci_ports_in_force(g.reg_mode) || !g.keep_config_reads || g.read_again ||
        g.open_defined || g.close_defined)
        return std::nullopt;
    const int32_t address = at32(index);
    const auto it = g.config_reads.find(config_key(address));
    if (it == g.config_reads.end()) return std::nullopt;
    return byteselect(it->second, static_cast<uint8_t>(address & 3), g.port_width_bits);
}

extern const ModeRules kIndex32Mode{INDEX32mode, "INDEX32", Kw::ModeIndex32, true, 0, read, write, refuse_place,
                                    address, nullptr, record, journal_text};
