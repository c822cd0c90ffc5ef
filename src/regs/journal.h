// The journal of register writes: one line a write, appended and flushed,
// and beside it a command file that writes the old values back.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "interp/state.h"

// How one register is reached: what a write touches, and what an index
// line of the description file puts in force.
struct RegisterAccess {
    modustyp mode = Indexmode;
    int32_t indexreg = 0, datreg = 0, base = 0;
    int32_t index = 0;
    uint8_t bytenr = 0;
    uint8_t width = 8;  // bits per port access
    int parts = 1;
    auto operator<=>(const RegisterAccess&) const = default;
};

using IndexLines = std::function<std::vector<RegisterAccess>()>;

// Opens FILE for appending and keeps FILE.undo.dat; ends with exit 44 when
// either cannot be written. index_lines is asked once, at the first write.
void journal_open(const std::string& path, const std::string& machine, IndexLines index_lines);
void journal_close();
bool journal_active();

// What getreg read, so that a later write of the same register knows its old value.
void journal_read(int32_t index, int32_t value);
// The value last read from this register with the access in force, if any.
bool journal_old(int32_t index, int32_t& value);
// A write that setreg has made, with the access in force.
void journal_write(int32_t index, int32_t old_value, int32_t new_value);
// A CR0 write outside the register layer (the CDNW built-in).
void journal_cr0(uint32_t old_value, uint32_t new_value);
