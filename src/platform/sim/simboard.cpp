/*
 * Holds the register rules of the simulated board: when an indexed register file is locked, how
 * key sequences open and close it, and how memory registers are split into bytes. Writes to the
 * index port drive the key state that locked() reads, while memory registers are read and written
 * one byte at a time.
 */
#include "platform/sim/simboard.h"

#include <cstdio>

bool parse_hex(std::string_view s, uint64_t& v, uint64_t max) {
    // Sixteen digits fill 64 bits exactly, so the multiplication below cannot overflow.
    if (s.empty() || s.size() > 16) return false;
    v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else return false;
        v = v * 16 + static_cast<uint64_t>(d);
    }
    return v <= max;
}

bool SimIndexed::locked() const {
    if (!entry_key.empty() && !entered) return true;
    if (has_unlock) {
        auto it = regs.find(unlock_reg);
        uint32_t v = it == regs.end() ? def : it->second;
        if ((v & unlock_mask) != unlock_value) return true;
    }
    return false;
}

void SimIndexed::index_written(uint32_t v) {
    selected = v;
    auto step = [](const std::vector<uint8_t>& key, std::size_t& pos, uint32_t b) {
        if (key.empty()) return false;
        if (b == key[pos]) ++pos;
        else pos = b == key[0] ? 1 : 0;
        if (pos < key.size()) return false;
        pos = 0;
        return true;
    };
    uint32_t b = v & 0xFF;
    if (!entered) {
        if (step(entry_key, entry_pos, b)) entered = true;
    } else if (step(exit_key, exit_pos, b)) {
        entered = false;
    }
}

std::string pci_name(const SimPci& d) { return pci_text(d.at); }

uint8_t SimMemory::byte(uint64_t offset) const {
    // At width 32, offset 6 belongs to register 4, and its byte sits at shift 16.
    const uint64_t bytes = static_cast<uint64_t>(width / 8), reg = offset - offset % bytes;
    const std::map<uint64_t, uint64_t>& in = windowed && reg == data ? window : regs;
    auto it = in.find(windowed && reg == data ? byte(select) : reg);
    return static_cast<uint8_t>((it == in.end() ? def : it->second) >> (8 * (offset - reg)));
}

void SimMemory::set_byte(uint64_t offset, uint8_t b) {
    const uint64_t bytes = static_cast<uint64_t>(width / 8), reg = offset - offset % bytes;
    if (read_only.count(reg)) return;
    // A register written for the first time starts from def, so its other bytes read as before.
    auto [it, fresh] = windowed && reg == data ? window.try_emplace(byte(select), def) : regs.try_emplace(reg, def);
    const unsigned shift = static_cast<unsigned>(8 * (offset - reg));
    it->second = (it->second & ~(0xFFull << shift)) | (static_cast<uint64_t>(b) << shift);
}
