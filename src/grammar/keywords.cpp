#include "grammar/keywords.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

constexpr std::size_t kCount = std::size(kKeywords);

// The table lists the entries in the order of Kw, so that an entry's name is
// found by its id.
constexpr bool in_id_order() {
    for (std::size_t i = 0; i < kCount; ++i)
        if (static_cast<std::size_t>(kKeywords[i].id) != i) return false;
    return true;
}
static_assert(in_id_order(), "the keyword table is not in the order of Kw");

// A hash table of the entries by kind and name: every line of a pass looks
// its word up, mostly a word that is no keyword (value lines, comments),
// and a lookup probes one or two slots.
constexpr std::size_t kSlots = 128;

constexpr std::size_t slot_of(std::string_view name, KeywordKind kind) {
    return (name.size() * 37 + static_cast<unsigned char>(name.front()) * 5 +
            static_cast<unsigned char>(name.back()) * 3 + static_cast<std::size_t>(kind) * 11) % kSlots;
}

// Entry index + 1 per slot, 0 for an empty one; a collision takes the next free slot.
constexpr std::array<std::uint8_t, kSlots> make_slots() {
    std::array<std::uint8_t, kSlots> slots{};
    for (std::size_t i = 0; i < kCount; ++i) {
        std::size_t h = slot_of(kKeywords[i].name, kKeywords[i].kind);
        while (slots[h] != 0) h = (h + 1) % kSlots;
        slots[h] = static_cast<std::uint8_t>(i + 1);
    }
    return slots;
}
constexpr std::array<std::uint8_t, kSlots> kSlotTable = make_slots();

}  // namespace

std::span<const Keyword> language_keywords() { return kKeywords; }


const Keyword* find_keyword(std::string_view name, KeywordKind kind) {
    if (name.empty()) return nullptr;  // no entry has an empty name
    for (std::size_t h = slot_of(name, kind); kSlotTable[h] != 0; h = (h + 1) % kSlots) {
        const Keyword& k = kKeywords[kSlotTable[h] - 1];
        if (k.kind == kind && k.name == name) return &k;
    }
    return nullptr;
}
