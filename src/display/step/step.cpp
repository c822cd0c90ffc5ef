#include "display/step/step.h"

#include <algorithm>

#include "display/value_editor/value_editor.h"
#include "text/strops.h"
#include "numbers/numbers.h"
#include "display/bitdisplay.h"
#include "fatal/fatal.h"
#include "grammar/grammar.h"
#include "messages/messages.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/textfile.h"
#include "regs/access.h"
#include "regs/parse.h"
#include "state/state.h"

namespace {

// The register on display: how it is reached, and the index or CR0 line it
// was shown from.
struct Shown {
    RegContext context;
    LinePlace place;
};
Shown g_shown;

// The access the step works on: that of the register on display, whatever
// lines the pass read after it (MODE, ports, BASEADR, macro statements).
RegisterReach shown_reach() {
    const RegContext& c = g_shown.context;
    RegisterReach r = reach_in_force();
    r.mode = c.reg_mode;
    r.width = c.port_width_bits;
    r.reg_width = c.reg_width;
    r.byte = c.reg_byte;
    r.base = c.base;
    r.index_io_port = c.index_io_port;
    r.data_io_port = c.data_io_port;
    r.membase = c.membase;
    r.membar = c.membar;
    r.membar_size = c.membar_size;
    return r;
}

// What the interactive step does after a key or a supplied answer: nothing
// more, ask again, show the register again, or write a value and show it.
enum class StepCommand : uint8_t { none, ask_again, show_again, write };
struct StepAnswer {
    StepCommand command = StepCommand::none;
    std::string value;  // what write writes
};

// The command a typed or supplied text stands for: a value is written, any
// other text shows the register again; a supplied "N" asks again, as it did
// when the step's own commands were the strings "N" and "R".
StepAnswer answer_of(const std::string& text) {
    if (text.empty()) return {};
    if (text == "N") return {StepCommand::ask_again, {}};
    if (is_value(text[0])) return {StepCommand::write, text};
    return {StepCommand::show_again, {}};
}

const StepAnswer kAskAgain{StepCommand::ask_again, {}};
const StepAnswer kShowAgain{StepCommand::show_again, {}};

StepAnswer hex_entry() {
    con().writeln();
    con().write(message(Msg::HexEntry));
    std::string output_text;
    bool changed;
    const RegisterReach r = shown_reach();
    Editline(whex(getregx(r, g.index), r.reg_width), kHexDigits, output_text, changed);
    return changed ? answer_of(output_text) : kShowAgain;
}

StepAnswer bin_entry() {
    con().writeln();
    con().write(message(Msg::BinEntry));
    std::string output_text;
    bool changed;
    const RegisterReach r = shown_reach();
    Editline(wbinx(getregx(r, g.index), r.reg_width), make_charset("01"), output_text, changed);
    return changed ? answer_of("%" + output_text) : kShowAgain;
}

// "765:=101": the lowest selected bit gets the last digit; selected bits
// left without a digit 0 or 1 keep their value.
StepAnswer pattern_entry() {
    con().writeln();
    con().write(message(Msg::PatternEntry));
    std::string line;
    con().readline(line);
    if (line.empty()) return kShowAgain;
    std::size_t sep = line.find(":=");
    std::size_t after = sep + 2;
    if (sep == std::string::npos) {
        sep = line.find('=');
        after = sep + 1;
    }
    int32_t bit = 0;
    std::string result_text;
    if (sep != std::string::npos) {
        bit = bit_pattern_selector(line.substr(0, sep), g_shown.context.reg_width);
        result_text = line.substr(after);
        noblank(result_text);
    }
    std::string instr = "%" + std::string(32, 'x');
    for (int i = 0; i < 32; ++i) {
        if (!(static_cast<uint32_t>(bit) & (1u << i))) continue;
        char d = lastchar(result_text);
        if (!result_text.empty()) result_text.pop_back();
        instr[static_cast<std::size_t>(32 - i)] = (d == '0' || d == '1') ? d : 'x';
    }
    return answer_of(instr);
}

// The answer of a key that shows the register again; before the first
// register of a pass there is none to show, so the prompt comes again.
StepAnswer again() { return g.shown_valid ? kShowAgain : kAskAgain; }

// Reads one key at the prompt and acts on it; returns the answer. Before the
// first register of a pass the edit keys do nothing: there is no register
// to read or write.
// Nobody to ask: the output is no terminal, or the keys fed have ended.
bool no_prompt() { return g.output_redirected || con().input_ended(); }

// The register typed at key I: its first index and byte.
struct TypedIndex {
    bool typed = false;
    int32_t index = 0;
    uint8_t byte = 0;
};

StepAnswer prompt_key(TypedIndex& index_typed, bool& cr0_typed, std::string& typed) {
    Console& c = con();
    c.write(message(Msg::Prompt));
    int k = c.readkey();
    if (k >= 'a' && k <= 'z') k -= 'a' - 'A';
    switch (k) {
        case 0:
            c.readkey();
            return {};
        case 27:
            if (c.input_ended()) return {};  // keys fed by a script have ended: the report goes on
            [[fallthrough]];
        case 'Q':
            c.restore_start_attr();
            leave_program(0);
        case 'I':
        case '/': {
            c.writeln();
            c.write(message(Msg::IndexEntry));
            std::string line;
            c.readline(line);
            typed = upper_case(line);
            noblank(typed);
            if (upper_case(line) == "CR0") {
                cr0_typed = true;
            } else {
                const IndexList l = read_register_index(line);
                index_typed = {true, l.index[0], l.line_byte};
            }
            return kShowAgain;
        }
        case '?':
            help();
            return kAskAgain;
        case 'R':
            return again();
        case 'O':
            g.debugO = !g.debugO;
            return again();
        case 'S':
            g.showall = !g.showall;
            return again();
        case 'M':
            g.Rangemode = !g.Rangemode;
            return again();
        case 'H':
        case '$':
            return g.shown_valid ? hex_entry() : kAskAgain;
        case '%':
        case '&':
        case 'B':
            return g.shown_valid ? bin_entry() : kAskAgain;
        case 'P':
            return g.shown_valid ? pattern_entry() : kAskAgain;
        case 'X':
            legacy().breakpoint();
            return again();
        default:
            return {};
    }
}

std::string index_list() {
    std::string r;
    for (int i = 0; i < g.index_parts; ++i) {
        if (i > 0) r += '/';
        r += hexl(g.index[static_cast<std::size_t>(i)]);
        r += 'h';
    }
    return r;
}

// A set command's value that cannot mean what it says is refused before
// anything is written: it would write another value than the one typed.
void check_supplied(const std::string& v) {
    const ValueRefusal r = refused_value(v, g_shown.context.reg_width, message(Msg::RegisterName, {index_list()}));
    if (!r.text.empty()) errorexit(r.text, exit_code(r.id));
}

// A bit value keeps the other bits of each CPU's own register.
// Writes the value; returns what a read back should show of it.
ReadBack write_value(std::string instr) {
    if (instr[0] == '&') instr[0] = '%';
    RegisterReach reach = shown_reach();
    const uint32_t all = reach.reg_width >= 32 ? 0xFFFFFFFFu : (1u << reach.reg_width) - 1u;
    ReadBack written{true, 0, all};
    each_cpu(reach, g.cpus, [&](const RegisterReach& r) {
        uint32_t value_to_write;
        if (instr[0] == '%') {
            std::string mask = instr.substr(1);
            int32_t andmask, ormask;
            uint8_t width;
            interpretBitStr(mask, andmask, ormask, width);
            value_to_write = static_cast<uint32_t>((getregx(r, g.index) & andmask) | ormask);
            written.bits = (~static_cast<uint32_t>(andmask) | static_cast<uint32_t>(ormask)) & all;
        } else {
            value_to_write = static_cast<uint32_t>(gethex(instr));
        }
        written.wrote = value_to_write & all;
        for (int i = 0; i < g.index_parts; ++i) {
            setreg(r, g.index[static_cast<std::size_t>(i)], static_cast<int32_t>(value_to_write), false);
            value_to_write = r.width >= 32 ? 0 : value_to_write >> r.width;
        }
    });
    return written;
}

// With /Q or QUIET nothing shows the register again: it is read back only
// when --verify asks for it (a read can have effects of its own), not from
// the read cache.
void verify_quiet_write() {
    if (!g.verify || !g.readback.pending) return;
    forget_cached_read();
    RegisterReach reach = shown_reach();
    each_cpu(reach, g.cpus, [](const RegisterReach& r) { read_back(getregx(r, g.index), r.reg_width); });
    g.readback.pending = false;
}

// The pass starts again from the top of the description file and shows
// the register from its own index line. Without a jump it is the register
// of the same line, found by its place: another line may name the same
// first index.
StepOutcome restart(const TypedIndex& index_typed, bool cr0_typed, const std::string& typed) {
    StepOutcome o{.kind = StepOutcome::restart};
    o.index = index_typed.typed ? index_typed.index : g.index[0];
    o.byte = index_typed.typed ? index_typed.byte : g.line_byte;
    o.mode = (cr0_typed || g_shown.context.reg_mode == CR0reg) && !index_typed.typed ? CR0reg : Indexmode;
    o.place = typed.empty() ? g_shown.place : LinePlace{};
    o.typed = typed;
    return o;
}

// One interactive step, or the execution of a pre-supplied answer.
StepOutcome step() {
    StepAnswer answer;
    std::string typed, supplied_text;
    TypedIndex index_typed;
    bool cr0_typed = false, supplied = false;
    do {
        if (!g.quietmode) con().writeln();
        if (g.command_value == "\x1b") {
            con().restore_start_attr();
            leave_program(0);
        }
        // the keys may end at a prompt that asks again (the help): then no
        // answer comes, and the pass goes on
        if (g.command_value.empty()) {
            if (no_prompt()) return {};
            answer = prompt_key(index_typed, cr0_typed, typed);
        }
        if (!g.command_value.empty()) {
            supplied_text = g.command_value;
            answer = answer_of(supplied_text);
            g.command_value = std::string_view(&kSuppliedValueTaken, 1);
            supplied = true;
        }
        if (answer.command == StepCommand::none) return {};
    } while (answer.command == StepCommand::ask_again);
    if (supplied) check_supplied(supplied_text);
    if (answer.command == StepCommand::write) {
        const ReadBack written = write_value(answer.value);
        if (supplied) {
            g.set_written = true;
            g.readback = written;
        }
    }
    if (g.quietmode) {
        verify_quiet_write();
        return {.kind = StepOutcome::command_done};
    }
    return restart(index_typed, cr0_typed, typed);
}

}  // namespace

void verify_unshown_write() {
    if (g.shown_valid) verify_quiet_write();
}

void reset_shown_register() { g_shown = Shown{}; }

void remember_shown_register() {
    g_shown.context = RegContext{g.reg_mode, g.port_width_bits, g.reg_width, g.reg_byte, g.base, g.index_io_port,
                                 g.data_io_port, g.membase, g.membar, g.membar_size};
    // the file's name is mostly the one kept already: not copied again
    if (g_shown.place.file != g.current_file->name()) g_shown.place.file = g.current_file->name();
    g_shown.place.line = g.current_file->line_number();
    g.shown_valid = true;
}

void read_back(int32_t value, uint8_t reg_width) {
    const uint32_t diff = (static_cast<uint32_t>(value) ^ g.readback.wrote) & g.readback.bits;
    if (diff == 0 || !g.readback_failed.empty()) return;
    g.readback_failed = message(Msg::ReadbackDiffers, {whex(static_cast<int32_t>(g.readback.wrote), reg_width), index_list(),
                                                       whex(value, reg_width), whex(static_cast<int32_t>(diff), reg_width)});
}

LinePlace here() { return LinePlace{g.current_file->name(), g.current_file->line_number()}; }

bool sought_here(bool cr0_line) {
    if (g.seek_place.line != 0) return here() == g.seek_place;
    if (g.seek_places) return !cr0_line && std::find(g.seek_places->begin(), g.seek_places->end(), here()) != g.seek_places->end();
    if (cr0_line) return g.wanted_mode == CR0reg;
    return g.index[0] == g.wanted_index && g.line_byte == g.wanted_byte && !g.line_whole_msr && g.wanted_macro.empty() &&
           g.wanted_mode == Indexmode;
}

StepOutcome step_at_register() {
    if (g.command_value.size() == 1 && g.command_value[0] == kSuppliedValueTaken) return {.kind = StepOutcome::command_done};
    // output redirected, or the keys at their end, and no answer supplied:
    // the step asks nothing and only ends the line, at every register of a pass
    if (no_prompt() && g.command_value.empty()) {
        if (!g.quietmode) con().writeln();
        return {};
    }
    StepScope from_command_or_keys;
    return step();
}

void help() {
    con().writeln();
    const std::string text = message(Msg::KeyHelp);
    for (std::size_t from = 0, nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
        con().writeln(std::string_view(text).substr(from, nl - from));
}

IndexList read_register_index(std::string_view x) {
    const IndexList l = read_index_list(x);
    if (!l.ok) number_error(l.failed);
    // the whole MSR is one of MODE RDMSR: elsewhere '*' is a bad number, as it always was
    if (l.whole_msr && !mode_rules(g.line_mode).names_byte) number_error("$*");
    return l;
}
