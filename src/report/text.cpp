/*
 * Writes the register report to the console as coloured text, piece by piece as the calls come in.
 * register_begin() puts out the heading and leaves the cursor where register_value() goes on;
 * field() then starts a line of its own, and meaning() and expect() add to the line the cursor is
 * on. The brief form keeps a register and its fields on one running line. Between calls the code
 * relies on the console's cursor column and colour, the cached index text and the flag that a
 * brief field came before.
 */
#include "report/text.h"

#include <algorithm>
#include <string>

#include "messages/messages.h"
#include "numbers/numbers.h"
#include "platform/console.h"
#include "report/report.h"
#include "text/strops.h"

namespace {

// Leaves the console in kTextColour whether or not it highlighted, so callers need not set the
// colour back.
void write_highlighted(bool highlighted, std::string_view x) {
    Console& c = con();
    if (highlighted) c.textcolor(kHighlightColour);
    c.write(x);
    c.textcolor(kTextColour);
}

// The row of stars above every register, built once: its length stays.
std::string_view stars() {
    static const std::string row(static_cast<std::size_t>(kStarRowLength), '*');
    return row;
}

// The column of the header's value.
int value_column(const RegisterShown& r) { return r.width < 16 && !r.whole_msr ? 16 : 22; }

class TextReport : public ReportWriter {
public:
    void command(std::string_view, std::string_view) override {}
    bool shows_whole_msr() const override { return true; }
    bool takes_rules_not_applicable() const override { return false; }
    bool takes_addresses() const override { return false; }
    void register_begin(const RegisterShown& r) override;
    void register_value(const RegisterShown& r) override;
    void field(const FieldShown& f) override;
    void meaning(std::string_view text, bool highlight, bool forced, int width, bool brief) override;
    void volatile_line() override {}
    void expect(const std::vector<std::string>& values, bool met, std::string_view expected) override;
    void write(std::string_view, int, uint32_t, uint32_t) override {}
    void record(const RegisterRecord&) override {}
    void flush() override {}

private:
    void brief_field(const FieldShown& f);
    std::string_view index_h(int32_t index);
    void write_indexes(const RegisterShown& r);
    bool brief_field_next_ = false;  // --brief: a field stands before on the line
    // "1000h", with which each field line of a register begins: made once for its fields
    Digits index_h_;
    // Means something only once index_h_made_ is true, since 0 is an index a register can have.
    int32_t index_h_of_ = 0;
    bool index_h_made_ = false;
};

// The view shows the cached member, so a call with another index replaces the text behind an
// earlier result.
std::string_view TextReport::index_h(int32_t index) {
    if (!index_h_made_ || index != index_h_of_) {
        index_h_ = hexl_digits(index);
        // Needs a free place in d behind the digits.
        index_h_.d[index_h_.n++] = 'h';
        index_h_of_ = index;
        index_h_made_ = true;
    }
    return index_h_.view();
}

// 50h/51h; the first as its fields begin with it
void TextReport::write_indexes(const RegisterShown& r) {
    Console& c = con();
    for (int i = 0; i < r.index_parts; ++i) {
        if (i == 0) {
            c.write(index_h(r.index[0]));
            continue;
        }
        c.write('/');
        c.write(hexl_digits(r.index[i]).view());
        c.write('h');
    }
}

void TextReport::register_begin(const RegisterShown& r) {
    Console& c = con();
    if (r.cr0) {
        c.writeln();
        c.textcolor(2);
        c.write(r.keyword);
        c.textcolor(kHighlightColour);
        if (r.skipped) c.write(" skipped im Virtuellen Modus");
        c.textcolor(kTextColour);
        return;
    }
    // --brief: the register's first index, value and comment on the line its
    // fields follow on
    if (r.brief) {
        // Ends the line only if something stands on it, so no blank line appears when the cursor
        // is already in column 1.
        if (c.wherex() > 1) c.writeln();
        write_indexes(r);
        c.write(' ');
        return;
    }
    c.write('\n');
    c.write('\n');
    c.writeln(stars());
    c.textcolor(2);
    c.write(r.keyword);
    c.write('=');
    write_indexes(r);
    // Stays in force past the end of this call: register_value() writes the digits in it, then
    // sets kTextColour.
    c.textcolor(kHighlightColour);
    // blanks up to the value's column, at least one; one by one only where
    // the screen line may break
    const int column = value_column(r);
    // With width 8 the column is 16: a heading that leaves the cursor in column 10 gets 6 blanks.
    if (const int x = c.wherex(); x < column) {
        c.write_blanks(column - x);
    } else {
        // Writes one blank before it tests, so a heading that reaches the column is still parted
        // from its value. Should that blank wrap the line, the loop fills up to the column on the
        // next one.
        do c.write(' ');
        while (c.wherex() < column);
    }
}

void TextReport::register_value(const RegisterShown& r) {
    if (r.cr0) return;
    Console& c = con();
    if (r.brief) {
        c.textcolor(kHighlightColour);
        c.write(r.hex);
        c.textcolor(kTextColour);
        c.write(' ');
        c.write(noblank_view(r.comment));
        c.write(':');
        // The first field after the heading is parted by a blank, the later ones by a comma.
        brief_field_next_ = false;
        // a whole MSR has no fields to tell its CPUs apart: its values do
        if (!r.whole_msr || !r.cpu_values) return;
        // Gives, for two groups, " CPU 0-3 1F, CPU 4 20".
        for (std::size_t i = 0; i < r.cpu_values->size(); ++i)
            c.write((i > 0 ? ", CPU " : " CPU ") + (*r.cpu_values)[i].cpus + " " + (*r.cpu_values)[i].hex);
        return;
    }
    c.write(r.hex);
    c.textcolor(kTextColour);
    c.write(';');
    c.write(r.comment);
    if (!r.cpu_values) return;
    const int column = value_column(r);
    for (const CpuValue& v : *r.cpu_values) {
        c.writeln();
        c.write("CPU " + v.cpus + ":");
        // "CPU 0-6:" leaves the cursor in column 9, so 7 blanks bring the value to column 16,
        // under the heading's; a longer CPU list still gets one blank.
        c.write_blanks(std::max(1, column - c.wherex()));
        c.textcolor(kHighlightColour);
        c.write(v.hex);
        c.textcolor(kTextColour);
    }
}

// --brief: " name=digits" on the register's line.
void TextReport::brief_field(const FieldShown& f) {
    Console& c = con();
    c.write(brief_field_next_ ? ", " : " ");
    brief_field_next_ = true;
    std::string_view name = noblank_view(f.comment);
    if (name.starts_with("0/1") || name.starts_with("1/0")) name = noblank_view(name.substr(3));
    // A comment that begins with ';' gives no name: the field shows as "=" and its digits.
    if (!f.comment.starts_with(';')) c.write(name);
    c.write('=');
    c.textcolor(kHighlightColour);
    if (!f.in_hex) c.write(f.digits);
    else c.write("$" + Hexn(bit_digits_to_int(f.digits)));
    c.textcolor(kTextColour);
}

void TextReport::field(const FieldShown& f) {
    if (f.brief) return brief_field(f);
    Console& c = con();
    // The line break comes before the field, not after it, so that meanings and EXPECT marks can
    // follow on the same line.
    c.write('\n');
    if (!f.cpu_prefix.empty()) c.write(f.cpu_prefix);
    if (f.cr0) {
        c.write("CR0");
    } else {
        c.write(index_h(f.index));
    }
    // A negative msr_byte means no byte number; byte 3 adds ":3" to the index.
    if (f.msr_byte >= 0) {
        c.write(':');
        c.write(std::to_string(f.msr_byte));
    }
    // A selector of 3 characters gets 8 blanks before it, one of 10 or more a single blank.
    if (f.as_written) {
        // the selector right-aligned in 10 columns, a blank each side
        c.write_blanks(1 + std::max(0, 10 - static_cast<int>(f.selector.size())));
        c.write(f.selector);
        c.write(' ');
    } else {
        // One column more than port_width, so a mask of port_width digits keeps a blank before it.
        c.write_right(wbin_digits(-1, static_cast<int32_t>(f.mask), static_cast<uint8_t>(f.port_width)).view(), f.port_width + 1);
        c.write(':');
    }
    c.textcolor(kHighlightColour);
    if (!f.in_hex) c.write_right(f.digits, 5);
    else c.write_right("$" + Hexn(bit_digits_to_int(f.digits)), 5);
    c.textcolor(kTextColour);
    if (!f.comment.starts_with(';')) {
        c.write(';');
        c.write(f.comment);
    }
}

void TextReport::meaning(std::string_view text, bool highlight, bool forced, int width, bool brief) {
    Console& c = con();
    // The brief form never breaks the line: forced and width play no part.
    if (brief) {
        c.write(' ');
        return write_highlighted(highlight, text);
    }
    c.write(": ");
    // From column 60 a text of 19 characters stays on the line; one of 20 makes 80 and moves to
    // the next.
    if (forced || c.wherex() + static_cast<int>(text.size()) >= 80) {
        c.writeln();
        int indent = 0;
        // Each indent is width + 12. For width 8: 3 for an index such as 50h, 9 for the mask, 1
        // for its colon, 5 for the digits and 2 for ": " make 20. Other widths start at the left
        // edge.
        switch (width) {
            case 8: indent = 20; break;
            case 16: indent = 28; break;
            case 24: indent = 36; break;
            case 32: indent = 44; break;
            default: break;
        }
        c.write_blanks(indent);
    }
    write_highlighted(highlight, text);
}

void TextReport::expect(const std::vector<std::string>&, bool met, std::string_view expected) {
    Console& c = con();
    c.write("  ");
    if (!met) c.textcolor(kHighlightColour);
    c.write(message(met ? Msg::ExpectMarkMet : Msg::ExpectMarkUnmet, {expected}));
    c.textcolor(kTextColour);
}

}  // namespace

// The one writer is made at the first call and shared by all callers, so its cached index and
// brief flag outlast a single report.
ReportWriter& text_report() {
    static TextReport text;
    return text;
}
