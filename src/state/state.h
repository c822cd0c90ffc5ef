// state/: the state the units share: each variable that units of more than
// one folder write, with its start value, in one structure. `g = State{}`
// puts all of it back (reset_run_state() with what the units keep of a run).
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "text/pstring.h"
#include "grammar/grammar.h"
#include "text/strops.h"
#include "pci/pciaddr.h"
#include "state/register_access.h"
#include "state/types.h"

struct State {
    // Each comment ends with the folders whose code writes the field, in
    // brackets; reset_run_state() (the driver at a run's start, the tests) resets all.
    // --- program driver and switches
    std::string cfgname;                // the description file, held whole [driver]
    std::string cfgpath;                // the same as typed (argument 1 or CHIPSET), for standard error [driver]
    bool output_redirected = false;     // standard output is redirected [driver]
    bool debugD = false, debugI = false, debugM = false, debugN = false;  // files, conditions, macros, no index writes [driver]
    bool debugO = false, debugP = false, debugW = false, debugZ = false;  // port trace, sequences, wait, echo [display/step, driver]
    bool quietmode = false;             // no register display [driver, interp]
    int32_t cachesize = 0;              // second-level cache in KB; 0: not given [driver, interp]

    // --- command state
    Str10 command_name;                 // name part of the command [interp]
    std::string command_value;          // value part, held whole; kSuppliedValueTaken once the step took it [display/step, interp]
    int32_t wanted_index = 0;           // register asked for [interp]
    uint8_t wanted_byte = 0;            // byte number asked for [interp]
    AccessMode wanted_mode = Indexmode;  // CR0reg when the editor asks for CR0 [interp]
    Str255 wanted_macro;                // macro asked for, until it has run [interp]
    std::string wanted_macro_args;      // the macro command's variable list, held whole [interp]
    bool command_complete = false;      // the command is complete [interp]

    // --- reader and line state
    TextFile* current_file = nullptr;   // the file being read, innermost include [interp]
    RunFiles run_files;                 // the description files as this run read them first [interp]
    std::string_view line_text;         // the line being handled, valid until the next is read [interp]
    int16_t line_number_now = 0;        // number of the line being handled, for echo and trace [interp]
    // the keyword in upper case: a view into line_text, or into line_keyword_copy
    // where the line writes it otherwise
    std::string_view line_keyword_text;  // [interp]
    Str255 line_keyword_copy;           // [interp]
    // value part and what follows the first ';': views into line_text, so
    // valid while its line is handled
    std::string_view line_value;        // [interp]
    std::string_view line_comment;      // [interp]
    bool skip = false;                  // display lines passed over [interp]
    std::array<bool, maxcondition + 1> conditionstack{};  // the condition of each open *IF, innermost at conditionstackptr [interp]
    int16_t conditionstackptr = 0;      // open *IF blocks [interp]

    // --- access settings and the current register
    AccessMode line_mode = Indexmode;   // of the last MODE line [interp]
    AccessMode reg_mode = Indexmode;    // of the register being handled [interp]
    int32_t index_io_port = 0, data_io_port = 0, base = 0;  // index port, data port, BASEADR [interp]
    uint64_t membase = 0;               // MODE MEM: BASEADR's physical address (64 bits) [interp]
    int8_t membar = -1;                 // MODE MEM: n of BASEADR BARn, -1 for a physical address [interp]
    uint64_t membar_size = 0;           // MODE MEM: the size of that BAR (membase is its address) [interp]
    int32_t capbase = 0;                // CAPABILITY: the offset its index lines count from [interp]
    bool cap_hidden = false;            // the function lacks it: its index lines are passed over [interp]
    bool cap_saved_skip = false;        // skip as it was before they were [interp]
    bool capbase_extended = false;      // the scope is an EXTCAPABILITY's: its offsets reach 100h-FFFh [interp]
    // INDEX32 on CF8h/CFCh: the register's index is an offset in the
    // function (an EXTCAPABILITY's register, a capability walk), not an
    // address added to BASEADR; --pci makes every index one
    bool function_offsets = false;      // [interp]
    bool pci_chosen = false;            // --pci: INDEX32 on CF8h/CFCh reaches this function [driver]
    PciAddress pci_function;            // whatever BASEADR selects [driver]
    bool pci_several = false;           // --pci covers more than one function [driver]
    std::array<int32_t, 4> index{};     // the current register's parts [interp]
    int16_t index_parts = 0;            // parts of the current register (1 to 4) [interp]
    uint8_t line_byte = 0, reg_byte = 0;  // byte number of the index line, of the register handled [interp]
    bool line_whole_msr = false, reg_whole_msr = false;  // the same for "INDEX msr:*", all eight bytes [interp]
    uint8_t port_width_bits = 8;        // bits per port access [interp]
    uint8_t reg_width = 8;              // bits of the whole register [interp]
    int32_t header_value = 0;           // value read for the header [interp]
    std::vector<int> cpus{0};           // the CPUs whose MSRs are used (--cpu), ascending [driver]
    int msr_cpu = 0;                    // the one of them an MSR access reaches [driver]
    bool read_again = false;            // the register is VOLATILE: its configuration dwords are read anew [interp]
    LinePlace seek_place;               // a restart shows the register of this line again [interp]
    const std::vector<LinePlace>* seek_places = nullptr;  // --set: the register of any of these lines [interp]
    std::string field_set_missed;       // a --set that a function of --pci lacked (exit 10 at the end) [driver]
    bool brief = false;                 // --brief: a register and its fields on one line [driver]
    int pci_pass = 0;                   // which of --pci's functions the pass is on, from 0 [driver]
    bool shown_valid = false;           // a register has been shown in this command [display/step, interp]
    bool reg_found = false;             // the show-one or set command's register was recognised [interp]
    bool set_written = false;           // the set command's value was written [display/step, interp]
    ReadBack readback;                  // the set command's write, until it is read back [display/step, interp]
    std::string readback_failed;        // what the read back showed: bits that did not take [display/step, interp]
    bool verify = false;                // --verify: such bits end the run (exit 47) [driver]
    bool refuse_shared = false;         // the real machine without --shared: a SHARED line ends the run (exit 57) [driver]
    Str255 jump_to;                     // index typed at key I, until it is found again [interp]
    bool rewind_pass = false;           // a restart: read the description file again from its top [interp]

    // --- bit display state
    binstring field_digits;             // current field value as bit digits [display]
    FieldDigitForm field_digit_form = FieldInBits;  // field digits in bits or hex (BIT$) [display]
    uint8_t casecount = 0;              // value cases of the field that matched [display, interp]
    bool showall = false;               // meanings of every value (key S) [display/step]
    bool Rangemode = true;              // bits as a range or a pattern (key M) [display/step]
    bool field_hidden = false;          // a CR0 field not shown in virtual mode: its cases stay silent [display]

    // --- EXPECT lines
    bool expect_field = false;          // an EXPECT line checks the field last shown, else the register [display, interp]
    // that field's name (its BIT comment, code page 437): a view into the
    // text of the file read from memory, else into field_name_copy; copied
    // there when its file closes [display, interp]
    std::string_view field_name;
    std::string field_name_copy;
    int expects = 0;                    // EXPECT lines checked in the run [display]
    std::vector<UnmetExpect> unmet;     // those not met, in order [display, driver]

    // --- several CPUs: an MSR register whose CPUs disagree is shown once,
    // with its value per group of CPUs that agree, and each field that
    // differs once per group
    std::vector<CpuGroup> cpu_groups;   // of the register on display; empty when all agree [interp]
    std::set<std::pair<uint32_t, uint8_t>> cpus_differ;  // registers shown whose CPUs disagree: MSR, byte [interp]
    std::vector<KeptLine> field_lines;  // a differing field's BIT and value lines, until it ends [interp]
    bool field_open = false;            // lines are being kept in field_lines [interp]
    bool field_replay = false;          // the kept lines are being shown for one group [interp]
    std::string cpu_prefix;             // "CPU 0-6: " before a field line of one group [interp]
    std::string replay_cpus;            // that group's CPUs (0-6) [interp]
};

extern State g;

// INDEX32 mode on CF8h/CFCh: PCI configuration space, offsets 0-FFFh of the
// function that BASEADR (or --pci) selects. mode is the mode of the MODE line
// or of the register being handled.
inline bool pci_ports_in_force(int mode) { return mode == INDEX32mode && config_space_ports(g.index_io_port, g.data_io_port); }
// The access in force for the register being handled, as register access takes it.
RegisterReach reach_in_force();
