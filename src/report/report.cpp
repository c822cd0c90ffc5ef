#include "report/report.h"

#include <bit>

#include "platform/cp437.h"

namespace {

// The register being reported, kept here and not in the shared state: it is
// the report's, not the interpreter's; its strings and vectors keep their
// room from one register to the next.
RegisterRecord g_open;
bool g_is_open = false;
std::size_t g_fields = 0;  // fields of g_open in use
std::string g_field_cpus;  // the group of CPUs the fields now shown are for

std::string_view noblank(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// A value of width bits, cut to them, and its width/4 hexadecimal digits.
uint32_t cut(uint32_t value, int width) { return width >= 32 ? value : value & ((1u << width) - 1u); }
void hex_of(uint32_t value, int width, std::string& to) {
    static const char digits[] = "0123456789ABCDEF";
    to.clear();
    for (int shift = width - 4; shift >= 0; shift -= 4) to.push_back(digits[shift < 32 ? (value >> shift) & 15 : 0]);
}

void assign(std::string& to, std::string_view cp437) {
    to.clear();
    cp437_to_utf8_text(cp437, to);
}

}  // namespace

void cp437_to_utf8_text(std::string_view cp437, std::string& out) {
    std::size_t i = 0;
    while (i < cp437.size()) {
        std::size_t j = i;
        while (j < cp437.size() && static_cast<unsigned char>(cp437[j]) >= 0x20 && static_cast<unsigned char>(cp437[j]) < 0x7F) ++j;
        out.append(cp437.substr(i, j - i));  // printable ASCII, most of every text
        if (j == cp437.size()) return;
        const auto c = static_cast<unsigned char>(cp437[j]);
        if (c == 0) out.push_back('?');
        else cp437_to_utf8(c, out);
        i = j + 1;
    }
}

void report_flush() {
    if (!g_is_open) return;
    g_is_open = false;
    g_open.fields.resize(g_fields);
    report_detail::sink->reg(g_open);
}

void set_report_sink(ReportSink* s) {
    if (reporting()) report_flush();
    report_detail::sink = s;
    g_field_cpus.clear();  // a run that ended inside a field's groups leaves nothing for the next
}

void report_record(const RegisterRecord& r) {
    report_flush();
    if (reporting()) report_detail::sink->reg(r);
}

void report_command(std::string_view text, std::string_view pci) {
    report_flush();
    std::string t, p;
    cp437_to_utf8_text(text, t);
    p.assign(pci);
    g_open.pci = p;
    report_detail::sink->command(t, p);
}

void report_register(std::string_view keyword, std::string_view indexes, std::string_view mode, int width,
                     uint32_t value, std::string_view comment) {
    report_flush();
    g_is_open = true;
    RegisterRecord& r = g_open;
    // the keyword ends at a blank of the code page too (FFh), which the line's reader passes over
    assign(r.keyword, keyword.substr(0, keyword.find('\xff')));
    std::size_t n = 0;
    while (!indexes.empty()) {
        const std::size_t slash = indexes.find('/');
        if (r.index.size() <= n) r.index.emplace_back();
        assign(r.index[n++], noblank(indexes.substr(0, slash)));
        indexes.remove_prefix(slash == std::string_view::npos ? indexes.size() : slash + 1);
    }
    r.index.resize(n);
    assign(r.mode, mode);
    r.has_address = false;
    r.has_msr = false;
    r.width = width;
    r.skipped = false;
    r.value = cut(value, width);
    hex_of(r.value, width, r.hex);
    assign(r.comment, noblank(comment));
    r.is_volatile = false;
    r.cpu_values.clear();
    r.expect.clear();
    r.verdict = Verdict::None;
    g_fields = 0;
}

void report_cpu_value(std::string_view cpus, uint32_t value) {
    CpuValue v;
    v.cpus.assign(cpus);
    v.value = cut(value, g_open.width);
    hex_of(v.value, g_open.width, v.hex);
    g_open.cpu_values.push_back(std::move(v));
}

void report_field_cpus(std::string_view cpus) { g_field_cpus.assign(cpus); }

void report_address(uint64_t address, int digits) {
    g_open.has_address = true;
    g_open.address = address;
    g_open.address_digits = digits;
}

void report_msr(uint64_t value) {
    g_open.has_msr = true;
    g_open.msr = value;
}

void report_shown(std::string_view shown, std::string_view field_prefix) {
    g_open.shown.assign(shown);
    g_open.field_prefix.assign(field_prefix);
}

void report_skipped() {
    g_open.skipped = true;
    g_open.value = 0;
    g_open.hex.clear();
}

void report_field(std::string_view bits, std::string_view digits, uint32_t value, uint32_t mask,
                  std::string_view name) {
    if (!g_is_open) return;  // a field before any register: the text shows it against nothing
    if (g_open.fields.size() <= g_fields) g_open.fields.emplace_back();
    FieldRecord& f = g_open.fields[g_fields++];
    assign(f.bits, noblank(bits));
    assign(f.digits, digits);
    f.value = value;
    f.mask = mask;
    f.low = mask == 0 ? -1 : std::countr_zero(mask);
    f.high = mask == 0 ? -1 : 31 - std::countl_zero(mask);
    // ";;" hides the comment in the text; a name is then not shown either
    std::string_view n = name.starts_with(';') ? std::string_view() : noblank(name);
    f.kind = n.starts_with("0/1") ? "flag" : n.starts_with("1/0") ? "inverted_flag" : "field";
    if (n.starts_with("0/1") || n.starts_with("1/0")) n = noblank(n.substr(3));
    assign(f.name, n);
    f.meanings.clear();
    f.is_volatile = false;
    f.cpus = g_field_cpus;
    f.expect.clear();
    f.verdict = Verdict::None;
}

void report_meaning(std::string_view text) {
    if (!g_is_open || g_fields == 0) return;
    std::vector<std::string>& m = g_open.fields[g_fields - 1].meanings;
    m.emplace_back();
    cp437_to_utf8_text(text, m.back());
}

void report_volatile() {
    if (!g_is_open) return;
    if (g_fields == 0) g_open.is_volatile = true;
    else g_open.fields[g_fields - 1].is_volatile = true;
}

void report_expect(const std::vector<std::string>& values, bool met) {
    if (!g_is_open) return;
    const Verdict v = met ? Verdict::Met : Verdict::Unmet;
    if (g_fields == 0) {
        g_open.expect = values;
        g_open.verdict = v;
        return;
    }
    FieldRecord& f = g_open.fields[g_fields - 1];
    f.expect = values;
    f.verdict = v;
}

void report_write(std::string_view access, int width, uint32_t old_value, uint32_t new_value) {
    WriteRecord w;
    assign(w.access, access);
    w.width = width;
    w.old_value = old_value;
    w.new_value = new_value;
    report_detail::sink->write(w);
}
