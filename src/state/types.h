// The types the units name beside the shared state: modes and kinds, port
// sequences, macro entries, places of lines, how the register on display
// is reached. Including them reaches none of the state itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "text/pstring.h"

class TextFile;
struct RunFile;  // interp/runfile.h

// The description files a run read whole, by the name a pass opens them by,
// and what they take of the run's budgets.
struct RunFiles {
    std::unordered_map<std::string, std::shared_ptr<RunFile>> by_name;
    std::size_t bytes = 0;   // of the files' texts
    std::size_t needed = 0;  // lines kept as needed by a looking pass
};

enum AccessMode : uint8_t { Direct, Indexmode, INDEX32mode, RDMSR, CR0reg, MEMmode };
enum CommandKind : uint8_t { cMacro, cShowall, cShowreg, csetreg, cNone };
enum FieldDigitForm : uint8_t { FieldInBits, FieldInHex };
enum MacroKind : uint8_t { Macro, Cond, Let };

using binstring = Str33;

constexpr int maxcondition = 100;
constexpr int maxport = 5;

// One step of an unlock/lock port sequence; port_width 0 ends the sequence.
struct PortStep {
    uint8_t port_width = 0;
    uint16_t port_address = 0;
    int32_t portandmask = 0;  // bits of the old value kept; 0: the port is not read
    int32_t portormask = 0;
};
using PortSteps = std::array<PortStep, maxport + 1>;

struct MacroEntry {
    MacroKind mKind = Macro;
    MacroEntry* mNext = nullptr;
    Str20 mName;
    Str255 mBody;  // Macro: the statement list; Let: the value
};
using PMacroEntry = MacroEntry*;

// How the register on display is reached. Lines between it and the next
// index line (MODE, ports, BASEADR, macro statements) may change the
// settings; the interactive step works on the register as it was shown.
struct RegContext {
    AccessMode reg_mode = Indexmode;
    uint8_t port_width_bits = 8, reg_width = 8, reg_byte = 0;
    int32_t base = 0, index_io_port = 0, data_io_port = 0;
    uint64_t membase = 0;
    int8_t membar = -1;
    uint64_t membar_size = 0;
};

// Where a line stands: its file, as asked for, and its number there.
struct LinePlace {
    std::string file;
    int line = 0;  // 0: nowhere
    bool operator==(const LinePlace&) const = default;
};

// A command as its pass receives it: the kind of the pass, and what it asks for.
struct Command {
    CommandKind kind = cNone;
    Str10 name{};            // the name part (a register's index as typed, a macro's name)
    std::string value{};     // the value part, held whole: a set command's value
    int32_t index = 0;       // show-one and set: the register asked for
    uint8_t byte = 0;        // and its byte (INDEX msr:byte)
    std::string macro_args{};  // a macro command (name is the macro): its variable list, held whole
    const std::vector<LinePlace>* places = nullptr;  // --set: the register of any of these lines
};

// A --set write found in the description file: the index lines it is
// written at (one register, in every branch that describes the field) and
// the value a set command writes there.
struct FieldSet {
    std::string spec;  // as typed
    std::vector<LinePlace> places;
    std::string value;  // hex, or a bit mask: the field's digits, X for every other bit
};

// CPUs whose copies of the register on display read alike, and that value.
struct CpuGroup {
    std::vector<int> cpus;
    int32_t value = 0;
    uint64_t msr = 0;  // the whole MSR, for a register of all its bytes
};

// A source line kept to be handled again.
struct KeptLine {
    std::string text;
    int16_t nr = 0;
};

// A set command's write until the register is read back: which bits the
// value set or cleared, and what they should read.
struct ReadBack {
    bool pending = false;
    uint32_t wrote = 0;  // the register's value written
    uint32_t bits = 0;   // the bits the value set or cleared
};

// An EXPECT line whose value the register or field did not have, for the
// list at the end of the run.
struct UnmetExpect {
    std::string place;     // FILE:LINE of the EXPECT line
    std::string reg;       // the register as the report names it (50h, 3Ah:0 on CPU 1, ...)
    std::string field;     // the field's name; empty for a whole register
    std::string value;     // the digits it had
    std::string expected;  // the EXPECT line's value as written
};

// What command_value holds, alone, once the interactive step has taken the value
// the command supplied: the passes after it then ask nothing more.
constexpr char kSuppliedValueTaken = '\0';
