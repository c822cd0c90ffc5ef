/*
 * Turns the calls of a pass into whole records for a sink. register_value opens a record, and the
 * field, meaning, volatile_line and expect calls after it fill it in. No call marks its end as
 * such: flush hands it on, and the next register, command or ready-made record flushes first.
 * Names, comments and selectors are turned into UTF-8 on the way. set_report_sink chooses between
 * this writer and the text report.
 */
#include "report/report.h"

#include <bit>

#include "numbers/numbers.h"
#include "platform/cp437.h"

namespace {

// The result is a view into s and lives no longer than its text; a text of blanks alone gives an
// empty view.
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
    // A width above 32 gets zeros in front, as shifting a 32-bit value that far is undefined: 5 at
    // width 64 gives fifteen zeros and a 5.
    for (int shift = width - 4; shift >= 0; shift -= 4) to.push_back(digits[shift < 32 ? (value >> shift) & 15 : 0]);
}

// The conversion appends, so the old text is cleared first; cp437 must therefore not point into
// to.
void assign(std::string& to, std::string_view cp437) {
    to.clear();
    cp437_to_utf8_text(cp437, to);
}

}  // namespace

// Appends to out. Runs of printable ASCII are copied whole, and each other byte, control
// characters included, is converted singly.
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

namespace {

// Gathers what a pass shows into records and hands each register, whole,
// to the sink.
class RecordWriter : public ReportWriter {
public:
    // Not owned. It is used without a test for null, which holds because report() gives this
    // writer only while a sink is set.
    ReportSink* sink = nullptr;

    void command(std::string_view text, std::string_view pci) override;
    bool shows_whole_msr() const override { return false; }
    bool takes_rules_not_applicable() const override { return true; }
    bool takes_addresses() const override { return true; }
    void register_begin(const RegisterShown&) override {}
    void register_value(const RegisterShown& s) override;
    void field(const FieldShown& s) override;
    void meaning(std::string_view text, bool, bool, int, bool) override;
    void volatile_line() override;
    void expect(const std::vector<std::string>& values, bool met, std::string_view) override;
    void write(std::string_view access, int width, uint32_t old_value, uint32_t new_value) override;
    void record(const RegisterRecord& r) override;
    void flush() override;

private:
    // The register being reported, kept here and not in the shared state:
    // it is the report's, not the interpreter's; its strings and vectors
    // keep their room from one register to the next.
    RegisterRecord open_;
    bool is_open_ = false;
    // open_.fields can be longer than this, with fields left from an earlier register, so the last
    // field is at fields_ - 1 and not at back().
    std::size_t fields_ = 0;  // fields of open_ in use
};

void RecordWriter::flush() {
    if (!is_open_) return;
    is_open_ = false;
    // Cuts off the leftovers: after a register of five fields, one of two would otherwise be
    // handed on with three foreign ones.
    open_.fields.resize(fields_);
    sink->reg(open_);
}

// The open register goes first, so the sink keeps the order shown. r is passed on unconverted, so
// its texts must be UTF-8 already.
void RecordWriter::record(const RegisterRecord& r) {
    flush();
    sink->reg(r);
}

void RecordWriter::command(std::string_view text, std::string_view pci) {
    // Must come before the new PCI function is stored, or the last register would go out with it
    // and under the wrong command.
    flush();
    std::string t, p;
    cp437_to_utf8_text(text, t);
    p.assign(pci);
    open_.pci = p;
    sink->command(t, p);
}

// The record is used again, so each member has to be set or cleared here; one added to
// RegisterRecord without that would keep the previous register's value.
void RecordWriter::register_value(const RegisterShown& s) {
    flush();
    is_open_ = true;
    RegisterRecord& r = open_;
    // the keyword ends at a blank of the code page too (FFh), which the line's reader passes over
    assign(r.keyword, s.keyword.substr(0, s.keyword.find('\xff')));
    std::size_t n = 0;
    // Splits at the slashes: "50h / 51h" gives "50h" and "51h". Existing strings are overwritten
    // first, and the resize below drops those a longer list left.
    for (std::string_view indexes = s.indexes; !indexes.empty();) {
        const std::size_t slash = indexes.find('/');
        if (r.index.size() <= n) r.index.emplace_back();
        assign(r.index[n++], noblank(indexes.substr(0, slash)));
        indexes.remove_prefix(slash == std::string_view::npos ? indexes.size() : slash + 1);
    }
    r.index.resize(n);
    assign(r.mode, s.mode);
    r.has_address = s.has_address;
    r.address = s.address;
    r.address_digits = s.address_digits;
    r.has_msr = s.has_msr;
    r.msr = s.msr;
    r.width = s.width;
    r.skipped = s.skipped;
    r.value = s.skipped ? 0 : cut(s.value, s.width);
    if (s.skipped) r.hex.clear();
    else hex_of(r.value, s.width, r.hex);
    assign(r.comment, noblank(s.comment));
    r.is_volatile = false;
    r.cpu_values.clear();
    if (s.cpu_values)
        for (const CpuValue& c : *s.cpu_values) {
            // The hex is left empty here and made anew from the cut value, not taken over from c.
            CpuValue v{c.cpus, cut(c.value, s.width), {}};
            hex_of(v.value, s.width, v.hex);
            r.cpu_values.push_back(std::move(v));
        }
    r.expect.clear();
    r.verdict = Verdict::None;
    fields_ = 0;
    // Only shown and field_prefix may be set below this line; a sink that does not want them gets
    // whatever they hold.
    if (!sink->wants_shown()) return;
    if (s.cr0) {
        r.shown.clear();
        r.field_prefix.assign(s.keyword);
        return;
    }
    r.shown.clear();
    for (int i = 0; i < s.index_parts; ++i) {
        if (i > 0) r.shown += '/';
        r.shown += hexl(s.index[i]);
        r.shown += 'h';
    }
    // Every register but CR0 must bring at least one index, as index[0] is read untested. Byte 1
    // of MSR 1Bh gives "1Bh:1".
    r.field_prefix = hexl(s.index[0]) + "h";
    if (s.msr_byte >= 0) r.field_prefix += ":" + std::to_string(s.msr_byte);
}

void RecordWriter::field(const FieldShown& s) {
    if (!is_open_) return;  // a field before any register: the text shows it against nothing
    // Grows only when no leftover field can be used again, which is why every member set by a pass
    // is reset below.
    if (open_.fields.size() <= fields_) open_.fields.emplace_back();
    FieldRecord& f = open_.fields[fields_++];
    assign(f.bits, noblank(s.selector));
    assign(f.digits, s.digits);
    f.value = static_cast<uint32_t>(bit_digits_to_int(s.digits));
    f.mask = s.mask;
    // Mask 38h gives low 3 and high 31 - 26 = 5. A zero mask would give 32 as the lowest bit,
    // hence the -1.
    f.low = s.mask == 0 ? -1 : std::countr_zero(s.mask);
    f.high = s.mask == 0 ? -1 : 31 - std::countl_zero(s.mask);
    // ";;" hides the comment in the text; a name is then not shown either
    std::string_view n = s.comment.starts_with(';') ? std::string_view() : noblank(s.comment);
    // Read before the mark is cut off: "0/1 Cache" becomes a flag named "Cache".
    f.kind = n.starts_with("0/1") ? "flag" : n.starts_with("1/0") ? "inverted_flag" : "field";
    if (n.starts_with("0/1") || n.starts_with("1/0")) n = noblank(n.substr(3));
    assign(f.name, n);
    f.meanings.clear();
    f.is_volatile = false;
    f.cpus.assign(s.cpus);
    f.expect.clear();
    f.verdict = Verdict::None;
}

void RecordWriter::meaning(std::string_view text, bool, bool, int, bool) {
    // A meaning before any field has nothing to belong to and is dropped.
    if (!is_open_ || fields_ == 0) return;
    std::vector<std::string>& m = open_.fields[fields_ - 1].meanings;
    m.emplace_back();
    cp437_to_utf8_text(text, m.back());
}

void RecordWriter::volatile_line() {
    if (!is_open_) return;
    if (fields_ == 0) open_.is_volatile = true;
    else open_.fields[fields_ - 1].is_volatile = true;
}

// Goes to the latest field, or to the register while fields_ is 0; a second EXPECT for the same
// one replaces the first. NotApplicable never comes from here, only in records passed to record().
void RecordWriter::expect(const std::vector<std::string>& values, bool met, std::string_view) {
    if (!is_open_) return;
    const Verdict v = met ? Verdict::Met : Verdict::Unmet;
    if (fields_ == 0) {
        open_.expect = values;
        open_.verdict = v;
        return;
    }
    FieldRecord& f = open_.fields[fields_ - 1];
    f.expect = values;
    f.verdict = v;
}

// Goes to the sink at once, while an open register waits for the next flush, so a sink cannot tell
// from the order of calls which came first.
void RecordWriter::write(std::string_view access, int width, uint32_t old_value, uint32_t new_value) {
    WriteRecord w;
    assign(w.access, access);
    w.width = width;
    w.old_value = old_value;
    w.new_value = new_value;
    sink->write(w);
}

RecordWriter g_records;

}  // namespace

ReportWriter* report_detail::writer = &text_report();

void set_report_sink(ReportSink* s) {
    // Flushed before the sink changes, so that the open register reaches the old sink and not the
    // new one or a null pointer.
    report().flush();
    g_records.sink = s;
    report_detail::writer = s ? static_cast<ReportWriter*>(&g_records) : &text_report();
}
