#include "display/bitdisplay.h"

#include <algorithm>
#include <array>

#include "display/expression/expression.h"
#include "text/strops.h"
#include "numbers/numbers.h"
#include "cpulist/cpulist.h"
#include "messages/messages.h"
#include "platform/textfile.h"
#include "grammar/grammar.h"
#include "regs/access.h"
#include "regs/parse.h"
#include "report/report.h"
#include "state/state.h"

namespace {

// "0/1" (0 means disabled) and "1/0" (1 means disabled) enable comments.
void enable_meaning(char disabled_digit) {
    const bool off = g.field_digits.view() == std::string_view(&disabled_digit, 1);
    if (!g.showall) {
        write_value_text(off ? "disabled" : "enabled", true);
    } else {
        write_value_text("disabled/", off);
        write_value_text("enabled", !off);
    }
}

bool register_hidden(const ModeRules& mode) { return mode.hidden && mode.hidden(); }

// The register as the list of unmet EXPECT lines names it, as its mode
// does, with the CPUs of a group.
std::string expect_register(std::string_view cpus) {
    std::string r = mode_rules(g.reg_mode).register_name(reach_in_force(), g.index[0]);
    if (!cpus.empty()) r = message(Msg::ExpectOnCpus, {r, cpus});
    return r;
}

// Checks digits (bit digits of the field, hex digits of the register)
// against the line; cpus names the group of CPUs they are for, if any.
bool check_expect(const ExpectRead& r, std::string_view digits, std::string_view cpus) {
    ++g.expects;
    const bool met = r.ok && expect_met(digits, r.values);
    if (met) return true;
    const std::string expected(noblank_view(g.line_value));
    // a differing field's kept lines are shown after the file has read on
    const long line = g.field_replay ? g.line_number_now : static_cast<long>(g.current_file->line_number());
    const std::string place = g.current_file->path() + ":" + std::to_string(line);
    g.unmet.push_back({place, expect_register(cpus), g.expect_field ? std::string(g.field_name) : std::string(), std::string(digits), expected});
    return false;
}

}  // namespace

void expect_line() {
    if (!g.shown_valid || register_hidden(mode_rules(g.reg_mode))) return;
    const ExpectRead r = read_expect(g.line_value, !g.expect_field);
    bool met = true;
    if (g.expect_field) {
        met = check_expect(r, g.field_digits.view(), g.field_replay ? std::string_view(g.replay_cpus) : std::string_view());
    } else if (g.cpu_groups.empty()) {
        met = check_expect(r, whex(g.header_value, g.reg_width), "");
    } else {
        for (const CpuGroup& grp : g.cpu_groups)
            met = check_expect(r, whex(grp.value, g.reg_width), cpu_list_text(grp.cpus)) && met;
    }
    report().expect(r.values, met, noblank_view(g.line_value));
}

namespace {

// The meaning texts with '^' expressions already worked out, by text and
// field value (all that a calculation reads): the same few texts come back
// register after register. A fixed table, so that memory stays bounded.
struct CalculatedMeaning {
    std::string text, result;
    int32_t x = 0;
    bool valid = false;
};
std::array<CalculatedMeaning, 64> g_calculated;

const std::string& calculated(std::string_view text) {
    const int32_t x = bit_digits_to_int(g.field_digits.view());
    // a cheap slot from length, ends and value (the text is compared in full)
    const uint32_t slot = static_cast<uint32_t>(text.size()) * 31u + static_cast<unsigned char>(text.front()) * 7u +
                          static_cast<unsigned char>(text.back()) + static_cast<uint32_t>(x) * 0x9E3779B1u;
    CalculatedMeaning& m = g_calculated[(slot >> 16 ^ slot) % g_calculated.size()];
    if (m.valid && m.x == x && m.text == text) return m.result;
    m.valid = false;
    m.result.assign(text);
    do Calculate(g.field_digits, m.result);
    while (m.result.find('^') != std::string::npos);
    m.text.assign(text);
    m.x = x;
    m.valid = true;
    return m.result;
}

}  // namespace

void write_meaning(std::string_view text, bool highlight) {
    if (text.find('^') == std::string_view::npos) return write_value_text(text, highlight);
    write_value_text(calculated(text), highlight);
}

namespace {

// The selections read, by text and by whether the register has up to 8 bits
// (all that a reading depends on): every register of a file repeats the same
// few. Short texts only, in a fixed table.
struct SelectionRead {
    std::array<char, 15> text{};
    uint8_t size = 0;
    bool narrow = false, valid = false;
    uint32_t bits = 0;
};
std::array<SelectionRead, 32> g_selections;

}  // namespace

int32_t bit_pattern_selector(std::string_view text, uint8_t reg_width) {
    const std::string_view t = noblank_view(text);
    const bool narrow = reg_width < 9;
    SelectionRead* kept = nullptr;
    if (!t.empty() && t.size() <= SelectionRead{}.text.size()) {
        kept = &g_selections[(t.size() * 7 + static_cast<unsigned char>(t.front()) + static_cast<unsigned char>(t.back()) * 3 + narrow) %
                             g_selections.size()];
        if (kept->valid && kept->narrow == narrow && std::string_view(kept->text.data(), kept->size) == t)
            return static_cast<int32_t>(kept->bits);
    }
    const BitSelection s = select_bits(t, reg_width, [](const SelectItem&) {});
    if (s.fault == SelectFault::BadNumber) number_error(read_number(s.written).failed);
    if (s.fault == SelectFault::AboveBit31) bad_bit_number(g.line_text);
    if (kept) {
        std::copy(t.begin(), t.end(), kept->text.begin());
        kept->size = static_cast<uint8_t>(t.size());
        kept->narrow = narrow;
        kept->bits = s.bits;
        kept->valid = true;
    }
    return static_cast<int32_t>(s.bits);
}

void getbits() {
    g.field_digit_form = g.line_keyword_text.ends_with('$') ? FieldInHex : FieldInBits;
    g.casecount = 0;
    const int32_t sel = bit_pattern_selector(g.line_value, g.reg_width);
    g.field_hidden = false;
    g.expect_field = true;
    const std::string_view name = noblank_view(g.line_comment);
    // copied only where the line is not in the file's text: few EXPECT lines need it
    g.field_name = g.line_comment.starts_with(';') ? std::string_view() : name;
    if (!g.current_file || !g.current_file->holds(g.field_name)) g.field_name = g.field_name_copy.assign(g.field_name);
    // looked up once for the field: a pass shows every field of the file
    const ModeRules& mode = mode_rules(g.reg_mode);
    if (register_hidden(mode)) {
        g.field_hidden = true;
        return;
    }
    g.field_digits = wbin_digits(sel, g.header_value & sel, g.reg_width).view();
    const FieldShown f{.cpu_prefix = g.cpu_prefix,
                       .cpus = g.field_replay ? std::string_view(g.replay_cpus) : std::string_view(),
                       .index = g.index[0],
                       .cr0 = mode.own_line,
                       .msr_byte = mode.names_byte ? g.line_byte : -1,
                       .selector = g.line_value,
                       .as_written = g.Rangemode,
                       .mask = static_cast<uint32_t>(sel),
                       .port_width = g.port_width_bits,
                       .digits = g.field_digits.view(),
                       .in_hex = g.field_digit_form == FieldInHex,
                       .comment = g.line_comment,
                       .brief = g.brief};
    report().field(f);
    if (name.starts_with("0/1")) enable_meaning('0');
    else if (name.starts_with("1/0")) enable_meaning('1');
}

void interpret_Bits() {
    // a hexadecimal pattern is compared as its bit digits
    Str255 hex_bits;
    std::string_view w = g.line_keyword_text;
    if (w[0] == '$') {
        hex_bits = hex_pattern_bits(std::string(w.substr(1)));
        w = hex_bits.view();
    }
    const std::string_view field_digits = g.field_digits.view();
    bool found = true;
    for (std::size_t i = 0; i < w.size(); ++i) {
        const char ch = w[i];
        if ((ch != '0' && ch != '1' && ch != 'X' && ch != 'x') || pattern_digit_fails(field_digits, i, ch)) found = false;
    }
    if (found) ++g.casecount;
    if ((found || g.showall) && !g.field_hidden) {
        write_meaning(g.line_value, found);
    }
}

void write_value_text(std::string_view was, bool highlight) {
    // a text that forces its break begins with a backslash, which is not shown
    const bool forced = !was.empty() && was[0] == '\\';
    report().meaning(forced ? was.substr(1) : was, highlight, forced, g.reg_width, g.brief);
}
