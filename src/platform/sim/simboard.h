// The registers and hardware of the simulated PC, as the machine file
// describes them and the state file keeps them; the emulator works on them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pci/pciaddr.h"

struct SimIndexed {
    uint16_t index_port = 0x22, data_port = 0x23;
    int width = 8;
    uint32_t def = 0xFF;
    std::map<uint32_t, uint32_t> regs;
    std::set<uint32_t> read_only;
    std::vector<uint8_t> entry_key, exit_key;
    bool has_unlock = false;
    uint32_t unlock_reg = 0, unlock_mask = 0, unlock_value = 0;
    // run-time state
    uint32_t selected = 0;
    bool entered = false;  // the entry key was written
    std::size_t entry_pos = 0, exit_pos = 0;

    bool locked() const;
    void index_written(uint32_t v);
};

struct SimPci {
    PciAddress at;
    std::array<uint8_t, kPciExtendedSize> config{};  // bytes from size on are not there
    unsigned size = kPciConfigSize;                   // 256, or 4096 with extended space
};
std::string pci_name(const SimPci& d);  // "bb:dd.f"

// A block of memory-mapped registers of `width` bits each, at base to
// base + size - 1; an access of any width reads and writes their bytes.
struct SimMemory {
    uint64_t base = 0, size = 0;
    int width = 32;
    uint64_t def = 0;                   // unlisted registers
    std::map<uint64_t, uint64_t> regs;  // by offset, a multiple of width / 8
    std::set<uint64_t> read_only;
    // A register window (an I/O APIC's): the register at offset `data` is
    // the one of `window` that the low byte of the register at `select` names.
    bool windowed = false;
    uint64_t select = 0, data = 0;
    std::map<uint64_t, uint64_t> window;  // unlisted ones read `def`

    uint8_t byte(uint64_t offset) const;
    void set_byte(uint64_t offset, uint8_t b);
};

// Hexadecimal digits only, up to sixteen, the value at most max.
bool parse_hex(std::string_view s, uint64_t& v, uint64_t max);

// What the emulator reaches, the state file keeps and tests look at.
struct SimBoard {
    int generation = 486;
    std::string cpu_vendor;  // [cpu] vendor, family: empty where the file names none
    uint32_t cpu_family = 0;
    bool virtual_mode = false;
    uint32_t cr0 = 0x10;
    uint8_t bios_model = 0xFC;
    uint8_t kbc_output_port = 0xDD;
    bool kbc_stuck = false;
    uint32_t port_default = 0xFF;
    std::map<uint16_t, uint32_t> ports;
    uint8_t port92 = 0;
    std::vector<SimIndexed> indexed;
    std::vector<SimPci> pci;
    std::vector<SimMemory> memory;
    int cpu_count = 1;                 // logical CPUs 0 to cpu_count - 1
    std::map<uint32_t, uint64_t> msrs;  // every CPU's, unless cpu_msrs gives its own
    std::map<int, std::map<uint32_t, uint64_t>> cpu_msrs;  // by CPU: where it differs
    bool interrupts = true;
    bool flat = false;
};
