// The shared state of every unit: each program-wide variable, with its
// start value, in one structure. `g = State{}` puts all of it back.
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
#include "state/types.h"

struct State {
    // --- program driver and switches
    std::string cfgname;            // the description file, held whole
    std::string cfgpath;            // the same as typed (argument 1 or CHIPSET), for standard error
    int32_t arg_number = 0;             // argument being processed (a 16-bit count would wrap)
    bool firstcmd = false;          // no command handed to the dispatcher yet
    std::bitset<256> switchset;     // argument numbers that are switches
    bool output_redirected = false;         // standard output is redirected
    Str255 debugoption;             // letters of all DEBUG switches
    bool debug = false;             // a DEBUG switch was given
    bool debugD = false, debugI = false, debugM = false, debugN = false;  // files, conditions, macros, no index writes
    bool debugO = false, debugP = false, debugW = false, debugZ = false;  // port trace, sequences, wait, echo
    bool quietmode = false;         // no register display
    int32_t cachesize = 0;          // second-level cache in KB; 0: not given

    // --- command state
    std::string command_text;         // the command, held whole
    Str10 command_name;                 // name part of the command
    std::string command_value;            // value part, held whole; kSuppliedValueTaken once the step took it
    int32_t wanted_index = 0;             // register asked for
    uint8_t wanted_byte = 0;            // byte number asked for
    AccessMode wanted_mode = Indexmode;     // CR0reg when the editor asks for CR0
    Str255 wanted_macro;                  // macro asked for, until it has run
    Str255 wanted_macro_args;                  // the macro command's variable list
    bool command_complete = false;           // the command is complete
    CommandKind pass_kind = cMacro;     // kind of the pass

    // --- reader and line state
    TextFile* current_file = nullptr;     // the file being read, innermost include
    RunFiles run_files;             // the description files as this run read them first
    std::string_view line_text;         // the line being handled, valid until the next is read
    int16_t line_number_now = 0;             // number of the line being handled, for echo and trace
    // the keyword in upper case: a view into line_text, or into line_keyword_copy
    // where the line writes it otherwise
    std::string_view line_keyword_text;
    Str255 line_keyword_copy;
    // value part and what follows the first ';': views into line_text, so
    // valid while its line is handled
    std::string_view line_value;
    std::string_view line_comment;
    Str255 rest;                    // after ':' of the last number read
    Str255 chipname;                // the NAME line's chip name
    bool skip = false;              // display lines passed over
    std::array<bool, maxcondition + 1> conditionstack{};  // the condition of each open *IF, innermost at conditionstackptr
    int16_t conditionstackptr = 0;  // open *IF blocks

    // --- access settings and the current register
    AccessMode line_mode = Indexmode; // of the last MODE line
    AccessMode reg_mode = Indexmode;  // of the register being handled
    int32_t index_io_port = 0, data_io_port = 0, base = 0;  // index port, data port, BASEADR
    uint64_t membase = 0;            // MODE MEM: BASEADR's physical address (64 bits)
    int8_t membar = -1;              // MODE MEM: n of BASEADR BARn, -1 for a physical address
    uint64_t membar_size = 0;        // MODE MEM: the size of that BAR (membase is its address)
    int32_t capbase = 0;             // CAPABILITY: the offset its index lines count from
    bool cap_hidden = false;         // the function lacks it: its index lines are passed over
    bool cap_saved_skip = false;     // skip as it was before they were
    bool capbase_extended = false;   // the scope is an EXTCAPABILITY's: its offsets reach 100h-FFFh
    // INDEX32 on CF8h/CFCh: the register's index is an offset in the
    // function (an EXTCAPABILITY's register, a capability walk), not an
    // address added to BASEADR; --pci makes every index one
    bool function_offsets = false;
    bool pci_chosen = false;         // --pci: INDEX32 on CF8h/CFCh reaches this function
    PciAddress pci_function;         // whatever BASEADR selects
    bool pci_several = false;        // --pci covers more than one function
    std::array<int32_t, 4> index{};  // the current register's parts
    int16_t index_parts = 0;          // parts of the current register (1 to 4)
    uint8_t line_byte = 0, reg_byte = 0;  // byte number of the index line, of the register handled
    uint8_t port_width_bits = 8;          // bits per port access
    uint8_t reg_width = 8;          // bits of the whole register
    int32_t header_value = 0;      // value read for the header
    std::vector<int> cpus{0};        // the CPUs whose MSRs are used (--cpu), ascending
    int msr_cpu = 0;                 // the one of them an MSR access reaches
    int32_t cr0_virtual = 0x10;             // CR0 in virtual 8086 mode
    bool dirty = true;               // the read cache must not be used
    // configuration dwords of PCI functions read in this pass (kept while
    // a pass runs), by domain and CF8h address; forgotten at a write.
    // read_again: the register being read is VOLATILE, its dwords are read anew
    std::unordered_map<uint64_t, int32_t> config_reads;
    bool keep_config_reads = false;
    bool read_again = false;
    RegContext shown;                // the register on display
    LinePlace shown_place;           // the index or CR0 line it was shown from
    LinePlace seek_place;            // a restart shows the register of this line again
    const std::vector<LinePlace>* seek_places = nullptr;  // --set: the register of any of these lines
    std::vector<FieldSet> field_sets;  // --set, in the order given
    std::string field_set_missed;    // a --set that a function of --pci lacked (exit 10 at the end)
    bool shown_valid = false;        // a register has been shown in this command
    bool reg_found = false;          // the show-one or set command's register was recognised
    bool set_written = false;        // the set command's value was written
    ReadBack readback;               // the set command's write, until it is read back
    std::string readback_failed;     // what the read back showed: bits that did not take
    bool verify = false;             // --verify: such bits end the run (exit 47)
    bool refuse_shared = false;      // the real machine without --shared: a SHARED line ends the run (exit 57)
    Str255 jump_to;                  // index typed at key I, until it is found again
    bool rewind_pass = false;        // a restart: read the description file again from its top

    // --- bit display state
    binstring field_digits;                  // current field value as bit digits
    FieldDigitForm field_digit_form = FieldInBits;  // field digits in bits or hex (BIT$)
    uint8_t casecount = 0;           // value cases of the field that matched
    bool showall = false;            // meanings of every value (key S)
    bool Rangemode = true;           // bits as a range or a pattern (key M)
    bool field_hidden = false;       // a CR0 field not shown in virtual mode: its cases stay silent

    // --- EXPECT lines
    bool expect_field = false;       // an EXPECT line checks the field last shown, else the register
    std::string field_name;          // that field's name (its BIT comment, code page 437)
    int expects = 0;                 // EXPECT lines checked in the run
    std::vector<UnmetExpect> unmet;  // those not met, in order

    // --- several CPUs: an MSR register whose CPUs disagree is shown once,
    // with its value per group of CPUs that agree, and each field that
    // differs once per group
    std::vector<CpuGroup> cpu_groups;  // of the register on display; empty when all agree
    std::set<std::pair<uint32_t, uint8_t>> cpus_differ;  // registers shown whose CPUs disagree: MSR, byte
    std::vector<KeptLine> field_lines;  // a differing field's BIT and value lines, until it ends
    bool field_open = false;         // lines are being kept in field_lines
    bool field_replay = false;       // the kept lines are being shown for one group
    std::string cpu_prefix;          // "CPU 0-6: " before a field line of one group
    std::string replay_cpus;         // that group's CPUs (0-6)

    // --- macro list and port sequences
    MacroEntry firstmacro{Macro, nullptr, "FLUSH", "0"};  // head of the macro list
    PMacroEntry lastmacro = nullptr;  // null stands for &firstmacro
    PMacroEntry prevmacro = nullptr;  // the entry before the last
    std::vector<std::unique_ptr<MacroEntry>> macro_heap;  // owns the entries after the first
    // kind and name -> positions in macro_heap of the entries of that kind
    // and name, in list order (the lookup of the macro list)
    std::unordered_map<std::string, std::vector<std::size_t>> macro_index;
    PortSteps* recording = nullptr;    // sequence being recorded
    int16_t recorded_steps = 0;              // steps recorded so far
    bool open_defined = false, close_defined = false;  // an OPEN, a CLOSE sequence is defined
    PortSteps open_sequence{}, close_sequence{};  // the OPEN and CLOSE sequences
    bool replaying_sequence = false;               // a sequence is being replayed

    // --- cache flush
    uint16_t blocksize = 10;         // flush read in 64 KB blocks
    bool flush_above_1mb = false;            // flush reads go above 1 MB

    // --- unit variables kept between calls
    int32_t last_value = 0;          // the value of the read cache (regs/modes/index.cpp holds its register)
    bool flushmode = false;          // Do_IO: a flush is pending
    int32_t calc_x = 7;              // the calculator variable X
    int macro_depth = 0;             // nesting of macro runs
};

extern State g;

inline PMacroEntry last_macro() { return g.lastmacro ? g.lastmacro : &g.firstmacro; }

// INDEX32 mode on CF8h/CFCh: PCI configuration space, offsets 0-FFFh of the
// function that BASEADR (or --pci) selects. mode is the mode of the MODE line
// or of the register being handled.
inline bool pci_ports_in_force(int mode) { return mode == INDEX32mode && g.index_io_port == 0xCF8 && g.data_io_port == 0xCFC; }
