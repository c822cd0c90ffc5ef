// The journal of register writes: one line a write, appended and flushed,
// and beside it a command file that writes the old values back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "state/register_access.h"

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
