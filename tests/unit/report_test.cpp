// The records a pass's registers, fields, meanings and verdicts become
// while a sink takes them: what the JSON document, the drift report and
// the metrics are built from.
#include <gtest/gtest.h>

#include "report/report.h"

namespace {

// Keeps copies of the records, so a test can look at them after collect has taken the sink away
// again. A command and its PCI address are joined by a bar, which lets one string comparison check
// both.
struct Collected : ReportSink {
    std::vector<std::string> commands;
    std::vector<RegisterRecord> registers;
    std::vector<WriteRecord> writes;
    bool shown = true;
    void command(std::string_view text, std::string_view pci) override { commands.push_back(std::string(text) + "|" + std::string(pci)); }
    void reg(const RegisterRecord& r) override { registers.push_back(r); }
    void write(const WriteRecord& w) override { writes.push_back(w); }
    bool wants_shown() const override { return shown; }
};

// At namespace scope the array outlives msr_register, so the description returned there stays
// usable even if it only refers to the numbers.
const int32_t kIndexes[] = {0x1B, 0x1C};

RegisterShown msr_register() {
    RegisterShown r;
    r.keyword = "INDEX";
    r.indexes = " 1B / 1C ";
    r.comment = " APIC base ";
    r.mode = "RDMSR";
    r.index = kIndexes;
    r.index_parts = 2;
    r.msr_byte = 1;
    r.width = 16;
    r.value = 0x12345;  // cut to the register's 16 bits
    r.has_msr = true;
    r.msr = 0xFEE00900;
    return r;
}

// The mask gives the position: 0xF00 has its lowest bit at 8 and its highest at 11. The digits
// carry the value already shifted down, so 0011 is 3.
FieldShown field(std::string_view selector, uint32_t mask, std::string_view digits, std::string_view comment) {
    return {.cpu_prefix = "",
            .cpus = "",
            .index = 0x1B,
            .cr0 = false,
            .msr_byte = 1,
            .selector = selector,
            .as_written = true,
            .mask = mask,
            .port_width = 8,
            .digits = digits,
            .in_hex = false,
            .comment = comment,
            .brief = false};
}

// Runs f with c taking the records; they are handed on at the end.
template <typename F>
void collect(Collected& c, F f) {
    // c is a local of the test, so the sink is cleared before c goes out of scope. A register may
    // still be open when f returns, so c is to be read only after this function is done.
    set_report_sink(&c);
    f(report());
    set_report_sink(nullptr);
}

}  // namespace

TEST(Report, EventsBecomeOneRegisterRecord) {
    Collected c;
    collect(c, [](ReportWriter& w) {
        w.command("SHOW", "00:1f.0");
        const RegisterShown r = msr_register();
        w.register_begin(r);
        w.register_value(r);
        w.expect({"2345"}, true, "2345");  // before any field: the register's
        // The comment splits into a kind and a name: 0/1 makes the field a flag, and the rest,
        // trimmed of its blanks, is the name. The two meanings and the volatile mark that follow
        // go to this field, not to the register.
        w.field(field(" 11-8 ", 0xF00, "0011", " 0/1  enable "));
        w.meaning("enabled", true, false, 16, false);
        w.meaning("again", false, true, 16, false);
        w.volatile_line();
        w.field(field("0", 1, "1", ";; hidden"));
        // With a field open, a verdict belongs to that field: it is unmet here, while the register
        // keeps Met from the expectation given before its first field.
        w.expect({"0"}, false, "0");
    });
    ASSERT_EQ(c.commands, std::vector<std::string>{"SHOW|00:1f.0"});
    ASSERT_EQ(c.registers.size(), 1u);
    const RegisterRecord& r = c.registers[0];
    EXPECT_EQ(r.index, (std::vector<std::string>{"1B", "1C"}));
    EXPECT_EQ(r.pci, "00:1f.0");
    EXPECT_EQ(r.comment, "APIC base");
    EXPECT_EQ(r.value, 0x2345u);
    EXPECT_EQ(r.hex, "2345");
    EXPECT_TRUE(r.has_msr);
    EXPECT_EQ(r.shown, "1Bh/1Ch");
    EXPECT_EQ(r.field_prefix, "1Bh:1");
    EXPECT_EQ(r.verdict, Verdict::Met);
    EXPECT_FALSE(r.is_volatile);
    ASSERT_EQ(r.fields.size(), 2u);
    const FieldRecord& f = r.fields[0];
    EXPECT_EQ(f.bits, "11-8");
    EXPECT_EQ(f.value, 3u);
    EXPECT_EQ(f.low, 8);
    EXPECT_EQ(f.high, 11);
    EXPECT_STREQ(f.kind, "flag");
    EXPECT_EQ(f.name, "enable");
    EXPECT_EQ(f.meanings, (std::vector<std::string>{"enabled", "again"}));
    EXPECT_TRUE(f.is_volatile);
    EXPECT_EQ(f.verdict, Verdict::None);
    EXPECT_EQ(r.fields[1].name, "");  // ";;" hides it
    EXPECT_EQ(r.fields[1].verdict, Verdict::Unmet);
}

TEST(Report, Cr0AndWhatStandsOutsideARegister) {
    Collected c;
    collect(c, [](ReportWriter& w) {
        // a field, meaning or mark before any register has nothing to belong to
        w.field(field("0", 1, "1", "x"));
        w.meaning("m", true, false, 8, false);
        w.volatile_line();
        RegisterShown r;
        r.keyword = "CR0";
        r.mode = "CR0";
        r.width = 32;
        r.cr0 = true;
        // A skipped register still yields a record, but its value is not taken over: 0x80000011
        // must come out as 0 with no hex digits.
        r.skipped = true;
        r.value = 0x80000011;
        w.register_begin(r);
        w.register_value(r);
        w.write("mode=CR0", 32, 1, 2);
    });
    ASSERT_EQ(c.registers.size(), 1u);
    const RegisterRecord& r = c.registers[0];
    EXPECT_TRUE(r.index.empty());
    EXPECT_TRUE(r.skipped);
    EXPECT_EQ(r.value, 0u);
    EXPECT_EQ(r.hex, "");
    EXPECT_EQ(r.shown, "");
    EXPECT_EQ(r.field_prefix, "CR0");
    EXPECT_FALSE(r.is_volatile);
    EXPECT_TRUE(r.fields.empty());
    ASSERT_EQ(c.writes.size(), 1u);
    EXPECT_EQ(c.writes[0].new_value, 2u);
}
