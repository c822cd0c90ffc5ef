#include "interp/lineinterp.h"

#include <algorithm>

#include "x86/flatmem.h"
#include "text/strops.h"
#include "cpulist/cpulist.h"
#include "numbers/numbers.h"
#include "display/bitdisplay.h"
#include "display/step/step.h"
#include "fatal/fatal.h"
#include "interp/condition.h"
#include "interp/indexline.h"
#include "grammar/grammar.h"
#include "grammar/keywords.h"
#include "macro/macrodef.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/textfile.h"
#include "regs/access.h"
#include "regs/parse.h"
#include "report/report.h"
#include "report/text.h"
#include "state/state.h"

namespace {

// The prefix words every line is tested for
constexpr std::string_view kIndexWord = keyword_name(Kw::Index);
constexpr std::string_view kBitWord = keyword_name(Kw::Bit);

// Value patterns and bit fields are told before the keyword table is looked
// at: no line keyword begins like them.
constexpr bool line_keywords_apart() {
    for (const Keyword& k : kKeywords) {
        const char f = k.name[0];
        if (k.kind == KeywordKind::Line && (k.name.starts_with(kBitWord) || f == '$' || f == '0' || f == '1' || f == 'X'))
            return false;
    }
    return true;
}
static_assert(line_keywords_apart(), "a line keyword begins like a value pattern or BIT");

// Keyword, value and comment of the current line.
void split_line() {
    split_statement(g.line_text, g.line_keyword_text, g.line_value, g.line_comment);
    const std::string_view kw = g.line_keyword_text;
    if (std::any_of(kw.begin(), kw.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
        g.line_keyword_copy = kw;
        g.line_keyword_copy.edit(upcase);
        g.line_keyword_text = g.line_keyword_copy.view();
    }
}

void debug_echo() {
    Console& c = con();
    c.writeln();
    c.textcolor(14);
    c.write("##");
    c.write_num(g.line_number_now, 3);
    c.write(' ');
    c.write_bool(!g.skip, 6);
    c.write_num(g.conditionstackptr, 3);
    c.write_bool(g.conditionstack[static_cast<std::size_t>(g.conditionstackptr)], 6);
    c.write(' ');
    c.writeln(g.line_text);
    c.textcolor(kTextColour);
    if (!g.debugW) return;
    int k = c.readkey();
    if (k >= 'a' && k <= 'z') k -= 'a' - 'A';
    if (k == 'B') legacy().breakpoint();
    else if (k == 27 || k == 'Q') leave_program(0);
}

bool conditions_hold() {
    for (int i = 0; i <= g.conditionstackptr; ++i)
        if (!g.conditionstack[static_cast<std::size_t>(i)]) return false;
    return true;
}

void else_line() {
    if (g.skip || !(g.casecount == 0 || g.showall)) return;
    if (!g.field_hidden && !g.quietmode) {
        if (!g.showall) write_meaning(g.line_value, g.casecount == 0);
        else write_meaning(Str255(" ELSE " + std::string(g.line_value)).view(), g.casecount == 0);  // cut as a string of the language
    }
    g.casecount = 0;
}

// The end of a CAPABILITY line's index lines: offsets count from 0 again,
// and lines passed over for a missing capability are read again.
void end_capability() {
    g.capbase = 0;
    g.capbase_extended = false;
    if (!g.cap_hidden) return;
    g.cap_hidden = false;
    g.skip = g.cap_saved_skip;
}

// CAPABILITY id, EXTCAPABILITY id: the index lines up to the scope's end
// count from the capability's offset; when the function lacks it they are
// passed over, and a display pass says so once.
void capability_line(bool extended) {
    end_capability();
    if (!pci_ports_in_force(g.line_mode))
        errorexit(Msg::CapabilityNeedsPci, {extended ? "EXTCAPABILITY" : "CAPABILITY"});
    const int32_t id = gethex(std::string(g.line_value));
    const int instance = capability_instance(number_rest().view());
    if (instance == 0) number_error(number_rest().str());
    if (id < 0 || id > (extended ? 0xFFFF : 0xFF))
        errorexit(Msg::CapabilityIdWidth, {extended ? "EXTCAPABILITY" : "CAPABILITY", g.line_value, extended ? "16" : "8"});
    const RegisterReach reach = reach_in_force();
    const int32_t at = extended ? find_ext_capability(reach, static_cast<uint16_t>(id), instance)
                                : find_capability(reach, static_cast<uint8_t>(id), instance);
    if (at >= 0) {
        g.capbase = at;
        g.capbase_extended = extended;
        return;
    }
    // the list goes on past what the system serves: the capability may be there
    if (const unsigned served = capability_list_cut(reach, extended))
        errorexit(Msg::CapabilityUnreadable, {extended ? Hexword(static_cast<uint16_t>(id)) : Hexbyte(static_cast<uint8_t>(id)),
                                              pci_function_text(reach), std::to_string(served)});
    if (!g.skip && step_at_shown_register()) return;  // as at an index line
    if (!g.skip && !g.quietmode) {
        con().writeln();
        const std::string shown = extended ? Hexword(static_cast<uint16_t>(id)) : Hexbyte(static_cast<uint8_t>(id));
        if (instance > 1)
            con().write(message(extended ? Msg::ExtCapabilityNthMissing : Msg::CapabilityNthMissing,
                                {shown, std::to_string(instance), pci_function_text(reach)}));
        else
            con().write(message(extended ? Msg::ExtCapabilityMissing : Msg::CapabilityMissing, {shown, pci_function_text(reach)}));
    }
    g.cap_saved_skip = g.skip;
    g.cap_hidden = true;
    g.skip = true;
}

void mode_line() {
    end_capability();
    if (const Keyword* m = find_keyword(upper_case(std::string(g.line_value)), KeywordKind::Mode))
        if (const ModeRules* mode = mode_of_keyword(m->id)) g.line_mode = mode->mode;
    g.reg_mode = g.line_mode;
}

// In MODE MEM a physical address of up to 64 bits or BARn; otherwise the
// 32-bit base of the other modes, which a later MODE MEM takes as its address.
void baseadr_line() {
    end_capability();
    if (const auto base_line = mode_rules(g.line_mode).base_line) {
        RegisterReach r = reach_in_force();
        base_line(g.line_value, r);
        g.membase = r.membase;
        g.membar = r.membar;
        g.membar_size = r.membar_size;
        return;
    }
    g.base = gethex(std::string(g.line_value));
    g.membase = static_cast<uint32_t>(g.base);
    g.membar = -1;
}

void cachesize_line() {
    if (g.cachesize != 0) return;
    g.cachesize = Cachesize_kb(std::string(g.line_value));
    if (g.cachesize > 256) setbig(static_cast<uint16_t>(g.cachesize / 32));
}

void cr0_line() {
    // a restart finds CR0 from the top of the file, not at this line again
    if (!g.skip && step_at_shown_register()) return;
    if (g.skip && sought_here(true)) {
        g.skip = false;
        g.jump_to = "";
        g.seek_place = {};
    }
    if (g.skip) return;
    RegisterShown r;
    r.keyword = keyword_name(Kw::Cr0);
    r.comment = g.line_comment;
    r.mode = mode_name(CR0reg);
    r.width = 32;
    r.cr0 = true;
    r.skipped = in_virtual_mode();
    report().register_begin(r);
    g.port_width_bits = 32;
    g.reg_width = 32;
    g.index_parts = 1;
    g.reg_mode = CR0reg;
    g.reg_whole_msr = false;
    g.expect_field = false;
    remember_shown_register();
    g.header_value = getreg(reach_in_force(), 0);
    r.value = static_cast<uint32_t>(g.header_value);
    report().register_value(r);
}

// --brief: the file's comments once, before the first function's
// registers, and no star rows.
void comment_line() {
    if (g.brief && (g.pci_pass > 0 || g.line_comment.starts_with("**********"))) return;
    con().writeln();
    if (g.line_comment.starts_with("**********")) con().write(std::string(static_cast<std::size_t>(kStarRowLength), '*'));
    else con().write(g.line_comment);
}

// Whether the value pattern at the start of z fails on the field's bit
// digits already in its leading 0, 1 and X, all of which are in its keyword.
bool pattern_fails(std::string_view z) {
    const std::string_view field_digits = g.field_digits.view();
    for (std::size_t i = 0; i < z.size(); ++i) {
        const char ch = z[i];
        if (ch != '0' && ch != '1' && ch != 'X' && ch != 'x') return false;  // the general way decides
        if (pattern_digit_fails(field_digits, i, ch)) return true;
    }
    return false;
}

// Whether the line's keyword is the ELSE of the value cases, in any case.
bool else_keyword(std::string_view z) {
    constexpr std::string_view w = keyword_name(Kw::Else);
    if (z.size() < w.size()) return false;
    for (std::size_t i = 0; i < w.size(); ++i)
        if ((z[i] >= 'a' && z[i] <= 'z' ? z[i] - 'a' + 'A' : z[i]) != w[i]) return false;
    return z.size() == w.size() || z[w.size()] == ' ' || z[w.size()] == '=' || z[w.size()] == ';';
}

// Whether the line can do nothing in this pass, told by its first
// characters before it is split: a silent comment never does; a value
// pattern does not when it fails on the field and only matching meanings
// are shown, nor an ELSE after a matching one; and while a pass looks for
// its register, neither does a comment nor a value line. Lines that begin
// with a blank take the general way.
bool passed_over(std::string_view z) {
    const char c = z[0];
    if (c == ';') return g.skip || (z.size() > 1 && z[1] == ';');
    if (c == '0' || c == '1' || c == 'X' || c == 'x') return g.skip || (!g.showall && pattern_fails(z));
    if (c == '$') return g.skip;
    if (c == 'E' || c == 'e') return (g.skip || (g.casecount != 0 && !g.showall)) && else_keyword(z);
    return false;
}

// Whether a VOLATILE line marks the register of this index line: it stands
// after it, before the register's first field, with at most comment lines
// between. A file read from disk is not looked ahead in: its registers are
// all read anew.
bool marked_volatile() {
    TextFile& f = *g.current_file;
    if (!f.in_memory()) return true;
    std::string_view rest = f.text_from_here();
    while (!rest.empty()) {
        // the line's end, the first CR or LF, found by memchr: a byte loop was a fifth of an index line
        std::size_t end = std::min(rest.find('\n'), rest.size());
        end = std::min(rest.substr(0, end).find('\r'), end);
        const std::string_view kw = split_statement(rest.substr(0, std::min(end, TextFile::kLineMax))).keyword;
        rest.remove_prefix(std::min(end + (rest.substr(end).starts_with("\r\n") ? 2 : 1), rest.size()));
        if (kw.empty()) continue;
        return equals_upcased(kw, keyword_name(Kw::Volatile));
    }
    return false;
}

void macro_line(MacroKind m) {
    g.reg_mode = g.line_mode;
    MacroRun run = macro_run_in_force();
    const bool ran = store_macro(run, *g.current_file, std::string(g.line_value), m, g.wanted_macro.view());
    end_macro_run(run);
    if (!ran) return;
    g.wanted_macro = "";
    g.command_complete = true;
}

// The keywords that must match in full; false for any other line.
bool line_keyword(const Keyword& k) {
    switch (k.id) {
        case Kw::Exit:
            con().writeln();
            con().writeln(g.line_value);
            leave_program(0);
        case Kw::MacroLine: macro_line(Macro); return true;
        case Kw::Let: macro_line(Let); return true;
        case Kw::Name: return true;  // the chip's name, for the reader of the file
        case Kw::Else: else_line(); return true;
        case Kw::Mode: mode_line(); return true;
        case Kw::Datenport: g.data_io_port = gethex(std::string(g.line_value)); return true;
        case Kw::Indexport: g.index_io_port = gethex(std::string(g.line_value)); return true;
        case Kw::Baseadr: baseadr_line(); return true;
        case Kw::Cachesize: cachesize_line(); return true;
        case Kw::Cr0: cr0_line(); return true;
        case Kw::Capability: capability_line(false); return true;
        case Kw::ExtCapability: capability_line(true); return true;
        case Kw::EndCapability: end_capability(); return true;
        case Kw::Volatile:
            if (!g.skip && !g.quietmode) report().volatile_line();
            return true;
        case Kw::Expect:
            if (!g.skip && !g.quietmode && !g.reg_whole_msr) expect_line();
            return true;
        case Kw::For: return true;  // taken before the first command (the driver)
        case Kw::Shared:
            // refused before the run where the file can be read twice; a pipe here
            if (!g.skip && g.refuse_shared) errorexit(Msg::SharedRefused, {g.current_file->name()});
            return true;
        default: return false;  // WRITE and WRITELN are display lines
    }
}

// Whether the field of this BIT line holds other bits on some CPUs than on
// the first: then its lines are kept and shown once per group at its end.
bool field_differs() {
    if (g.field_replay || g.cpu_groups.empty() || !mode_rules(g.reg_mode).per_cpu) return false;
    const int32_t sel = bit_pattern_selector(g.line_value, g.reg_width);
    for (const CpuGroup& grp : g.cpu_groups)
        if ((grp.value & sel) != (g.cpu_groups.front().value & sel)) return true;
    return false;
}

// Keeps a value case or ELSE line of the field, passes over a silent
// comment; false at any other line, which ends the field.
bool kept_in_field() {
    split_line();
    const std::string_view kw = g.line_keyword_text;
    if (kw.empty() && g.line_comment.starts_with(';')) return true;
    const char f = kw.empty() ? '\0' : kw[0];
    if (f != '$' && f != '0' && f != '1' && f != 'X' && kw != keyword_name(Kw::Else) && kw != keyword_name(Kw::Expect))
        return false;
    g.field_lines.push_back({std::string(g.line_text), g.line_number_now});
    return true;
}

}  // namespace

bool idle_when_looking(std::string_view z) {
    if (z.empty() || z.size() > TextFile::kLineMax) return false;  // a cut line: the pass decides
    const char c = z[0];
    if (c == ';' || c == '0' || c == '1' || c == 'X' || c == 'x' || c == '$') return true;
    if ((c == 'E' || c == 'e') && else_keyword(z)) return true;
    // read as the pass splits it; a byte above 7Fh may read otherwise there
    if (std::any_of(z.begin(), z.end(), [](char ch) { return static_cast<unsigned char>(ch) > 0x7F; })) return false;
    const std::string_view as_written = split_statement(z).keyword;
    char upper[TextFile::kLineMax];
    std::transform(as_written.begin(), as_written.end(), upper, [](char ch) { return ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch; });
    const std::string_view kw(upper, as_written.size());
    if (kw.empty() || kw.starts_with(kBitWord)) return true;
    const char f = kw[0];
    if (f == '$' || f == '0' || f == '1' || f == 'X') return true;
    if (f == '*' || kw.starts_with(kIndexWord)) return false;
    const Keyword* k = find_keyword(kw, KeywordKind::Line);
    return !k || k->id == Kw::Write || k->id == Kw::Writeln;
}

void clear_line_parts() {
    g.line_keyword_text = {};
    g.line_value = {};
    g.line_comment = {};
}

void end_field() {
    if (!g.field_open) return;
    g.field_open = false;
    const std::string_view line = g.line_text;
    const int16_t nr = g.line_number_now;
    g.field_replay = true;
    Str255 none;
    // the groups' names padded alike, so that their fields stand in one column
    std::vector<std::string> names;
    std::size_t width = 0;
    for (const CpuGroup& grp : g.cpu_groups) {
        names.push_back("CPU " + cpu_list_text(grp.cpus) + ":");
        width = std::max(width, names.back().size());
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const CpuGroup& grp = g.cpu_groups[i];
        g.header_value = grp.value;
        g.cpu_prefix = names[i] + std::string(width + 1 - names[i].size(), ' ');
        g.replay_cpus = cpu_list_text(grp.cpus);
        for (const KeptLine& k : g.field_lines) {
            g.line_text = k.text;
            g.line_number_now = k.nr;
            interpret_line(none);
        }
    }
    g.field_replay = false;
    g.cpu_prefix.clear();
    g.field_lines.clear();
    g.header_value = g.cpu_groups.front().value;
    g.line_text = line;
    g.line_number_now = nr;
    clear_line_parts();
}

void interpret_line(Str255& include_name) {
    include_name.clear();
    con().textcolor(kTextColour);
    if (g.debugZ) debug_echo();
    if (g.field_open) {
        if (kept_in_field()) return;
        end_field();
    }
    if (passed_over(g.line_text)) return;
    split_line();
    const std::string_view kw = g.line_keyword_text;
    if (kw.starts_with('*')) {
        if (kw == keyword_name(Kw::Include)) include_name = g.line_value;
        else InterpretKondition();
        return;
    }
    if (!conditions_hold()) return;
    const char f = kw.empty() ? '\0' : kw[0];
    // a whole MSR has no fields (--check names such lines)
    if (f == '$' || f == '0' || f == '1' || f == 'X') {
        if (!g.skip && !g.quietmode && !g.reg_whole_msr) interpret_Bits();
        return;
    }
    if (kw.starts_with(kBitWord)) {
        if (g.skip || g.quietmode || g.reg_whole_msr) return;
        if (!field_differs()) return getbits();
        g.field_open = true;
        g.field_lines = {{std::string(g.line_text), g.line_number_now}};
        return;
    }
    const Keyword* k = find_keyword(kw, KeywordKind::Line);
    if (k && line_keyword(*k)) return;
    if (kw.starts_with(kIndexWord)) {
        g.read_again = marked_volatile();
        InterpretIndex();
        g.read_again = false;
        return;
    }
    if (g.skip || g.quietmode) return;
    if (kw.empty()) {
        if (!g.line_comment.starts_with(';')) comment_line();
        return;
    }
    if (!k) return;
    if (k->id == Kw::Write) {
        con().write(g.line_value);
    } else if (k->id == Kw::Writeln) {
        if (con().wherex() != 1) con().writeln();
        con().writeln(g.line_value);
    }
}
