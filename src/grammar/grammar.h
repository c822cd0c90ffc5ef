// The description-file language's readers, shared by a run and by --check:
// each returns what it read, or why it failed, and ends nothing. A run turns
// a failure into its fatal end, the checker into a finding. They read no
// interpreter state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "messages/messages.h"

// A number as a run reads it: decimal digits, or hexadecimal with '$' in
// front or 'H' behind, an optional sign, and a ':' tail that is kept apart.
struct NumberRead {
    bool ok = false;
    int32_t value = 0;
    std::string rest;    // the text after the first ':'
    std::string failed;  // when not ok: the number as the error message shows it
};
NumberRead read_number(std::string_view text);
// The same with hexadecimal as the default ('H' added where it is missing).
NumberRead read_hex(std::string_view text);
// The instance a CAPABILITY or EXTCAPABILITY value chooses: the decimal
// number after the ID's ':' (09:2 is the second vendor-specific one), 1
// without one; 0 for anything but 1 to 255.
int capability_instance(std::string_view rest);

// A bit selection ("7", "6-4", "15..8", "7,5,3"), read as a run reads it:
// one digit a bit number under a register of up to 8 bits, two otherwise.
enum class SelectFault { None, BadNumber, AboveBit31 };
struct BitSelection {
    SelectFault fault = SelectFault::None;
    uint32_t bits = 0;
    std::string_view written;  // the digits that failed, as they stand in the selection
};
// One item of a selection as it is read: a single bit, or the range from
// `last` (the item before, 0 at the start) down to `bit`.
struct SelectItem {
    int32_t bit, last;
    bool range;
    std::string_view digits;  // as they stand in the selection
};
template <class OnItem>
BitSelection select_bits(std::string_view selection, int width, OnItem&& on_item);

// An index list ("50", "50/51", "1B:2", "1B:*"): up to four hexadecimal
// indexes and the byte number after the first, or '*': the whole MSR.
struct IndexList {
    int32_t index[4] = {};
    int count = 0;    // indexes kept, at most four
    int written = 0;  // indexes written, also beyond four
    uint8_t line_byte = 0;
    bool whole_msr = false;
    bool ok = false;
    std::string failed;  // when not ok: the number that could not be read
    std::string_view bad_part;  // its text as it stands in the list
};
IndexList read_index_list(std::string_view list);

// The bit digits of a hexadecimal value pattern or mask ("A", "8X"): X stands
// for XXXX, a digit for its four bits. False (failed: the number text the run
// shows) at the first character that is neither.
bool hex_pattern_bits(std::string_view digits, std::string& bits, std::string& failed);

// A bit mask of an I/O statement or a set value ("%1X0", "$8X", "10X"): the
// bits to keep and to set, and the width it implies.
struct MaskRead {
    bool ok = false;
    int32_t andmask = 0, ormask = 0;
    uint8_t width = 8;
    std::string digits;  // the mask as bit digits
    std::string failed;
};
MaskRead read_mask(std::string mask);

// The statement of a macro's statement list that begins at at (upper
// case), at moved past it and its separator; empty at the list's end (a '*'
// ends it). A cursor, not a cut: a body of many statements is read once.
std::string next_statement(std::string_view list, std::size_t& at);

// BASEADR's value in MODE MEM: BARn, n 0 to 5, or a hexadecimal physical
// address of up to 64 bits ('$' in front or 'H' behind allowed).
struct MemBase {
    enum Kind { Address, Bar, BadBar, BadNumber } kind = BadNumber;
    uint64_t address = 0;
    int bar = -1;
};
MemBase parse_mem_base(std::string_view value);

// Where a cache flush starts to read: 1 MB.
constexpr int32_t kFlushStart = 0x100000;
// Whether a cache size in KB flushes: at least one block of 32 KB, read from
// `start` on, ending below 4 GB.
bool cache_size_fits(int32_t kb, int32_t start);

// ---- inline, as every bit field of a pass is selected through it

// A bit number: one or two digits read directly, anything else as read_number reads it.
inline int32_t select_number(std::string_view s, bool& ok) {
    const auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
    if (!s.empty() && digit(s[0]) && (s.size() == 1 || digit(s[1]))) {
        ok = true;
        return s.size() > 1 ? (s[0] - '0') * 10 + (s[1] - '0') : s[0] - '0';
    }
    const NumberRead r = read_number(s);
    ok = r.ok;
    return r.value;
}

template <class OnItem>
BitSelection select_bits(std::string_view pattern_text, int width, OnItem&& on_item) {
    BitSelection s;
    int32_t last = 0;
    bool range = false;
    const std::size_t len = pattern_text.size();
    std::size_t pos = 1;
    while (pos <= len) {
        if (pattern_text[pos - 1] == ',') {
            ++pos;
            continue;
        }
        while (pos < len && (pattern_text[pos - 1] == '-' || pattern_text[pos - 1] == '.')) {
            range = true;
            ++pos;
        }
        const std::size_t n = width < 9 ? 1 : (pos + 1 <= len ? 2 : 1);
        const std::string_view digits = pattern_text.substr(pos - 1, n);
        bool ok = false;
        const int32_t bit = select_number(digits, ok);
        if (!ok) {
            s.fault = SelectFault::BadNumber;
            s.written = digits;
            return s;
        }
        pos += n;
        on_item(SelectItem{bit, last, range, digits});
        // a range whose first bit is below its last sets nothing
        for (int32_t b = range ? last : bit; b >= bit; --b) {
            if (b > 31) {
                s.fault = SelectFault::AboveBit31;
                s.written = digits;
                return s;
            }
            s.bits |= 1u << b;
        }
        last = bit;
        range = false;
    }
    return s;
}

// Why a run refuses a set command's value before anything is written (its
// message), or nothing: a negative value, bit digits other than 0, 1, X and
// blanks (or '$' and hex digits), more bit digits than the register has, a
// hex number wider than it. reg names the register ("Register 50h"); a
// width of 0 stands for one not known, taken as the widest.
struct ValueRefusal {
    Msg id = Msg::Ok;
    std::string text;  // empty: the value is taken
};
ValueRefusal refused_value(std::string_view value, int width, const std::string& reg);
// Whether a command's value part begins like a value to write.
bool is_value(char first);

// An EXPECT line's value: the values a field (bit digits) or a whole
// register (hex digits) must have, one or more separated by ','; X stands
// for either digit. Blanks are taken out, letters read in upper case.
struct ExpectRead {
    std::vector<std::string> values;  // as digits, in the order written
    bool ok = true;                   // every value is of the form (and there is one)
    std::string bad;                  // else the first that is not, as read
};
ExpectRead read_expect(std::string_view text, bool hex);
// A FOR CPU line: the processor's CPUID vendor and, where given, one of
// its families (hexadecimal, as the datasheets number them: 6, 17, 19).
struct CpuFor {
    std::string vendor;             // upper case, 12 characters: GENUINEINTEL
    std::vector<uint32_t> families; // empty: any
};
// A FOR line's value: "PCI VVVV:DDDD[,VVVV:DDDD]..." (hex; a device of '*'
// is any, an X in it any digit): the file fits a PC with a PCI function of
// any of these IDs; or "CPU VENDOR [FAMILY[,FAMILY]...]".
struct ForRead {
    bool ok = false;
    bool cpu = false;              // a FOR CPU line: cpu_for, else ids
    std::vector<std::string> ids;  // "8086:1C4X", upper case, '*' as XXXX
    CpuFor cpu_for;
    std::string bad;               // when not ok: what could not be read
};
ForRead read_for(std::string_view text);
// Whether a function's IDs fit one of them.
bool for_fits(const std::vector<std::string>& ids, uint16_t vendor, uint16_t device);
// Whether a processor fits: its vendor (any case; empty: unknown, fits
// none) and family.
bool cpu_fits(const CpuFor& f, std::string_view vendor, uint32_t family);
// What a file's FOR lines ask of a PC: each PCI line, a function of its IDs;
// each CPU line, a processor of its vendor and families.
struct Fits {
    std::vector<std::vector<std::string>> pci;
    std::vector<CpuFor> cpu;
    bool empty() const { return pci.empty() && cpu.empty(); }
};

// Whether digits (as the report shows them) meet one of the values: of the
// same length, each digit equal or X there.
bool expect_met(std::string_view digits, const std::vector<std::string>& values);
