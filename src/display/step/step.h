// The interactive step after each register, and the index-list parser and writer.
#pragma once

#include <string>
#include <string_view>

#include "grammar/grammar.h"
#include "state/types.h"

// What the step after a register decided.
struct StepOutcome {
    enum Kind : uint8_t {
        go_on,         // the pass goes on
        command_done,  // the command is complete: the pass ends
        restart,       // the pass starts again from the top of the file, for this register:
    } kind = go_on;
    int32_t index = 0;   // its first index and byte
    uint8_t byte = 0;
    AccessMode mode = Indexmode;  // CR0reg for CR0
    LinePlace place{};   // the line it was shown from, when no index was typed
    std::string typed{};  // the index typed at key I, else empty
};
StepOutcome step_at_register();
// Notes how the register now selected is reached, and its line, for its
// interactive step; a run starts with none noted.
void remember_shown_register();
void reset_shown_register();
// A set command's write that no display read again (its index line ends the
// file): read back, as after a quiet write, when --verify asks for it.
void verify_unshown_write();
// The line being read: its file and number.
LinePlace here();
// Whether the index line (or CR0 line) being read holds the register the
// pass looks for: after a restart without a jump the one of the line it
// was shown from, else the command's or the typed one.
bool sought_here(bool cr0_line);
// A value read from the register of that width a set command has just
// written: the bits the command set or cleared that read otherwise are
// noted in g.readback_failed (the first difference counts).
void read_back(int32_t value, uint8_t reg_width);
void help();
// An index list as an index line or key I writes it (50, 50/51, 1B:1,
// 1B:*); a bad number, or '*' outside a mode of bytes of a wider register,
// ends the run.
IndexList read_register_index(std::string_view x);
