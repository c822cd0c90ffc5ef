// The --json writer: each register line is the library's own serialisation
// of the record, byte for byte, whatever the texts hold: read back by the
// library, it is written again unchanged and holds the record's texts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "report/json.h"
#include "report/report.h"

namespace {

RegisterRecord record() {
    RegisterRecord r;
    r.keyword = "INDEX";
    r.index = {"50", "51"};
    r.mode = "INDEX";
    r.width = 16;
    r.value = 0x3CAA;
    r.hex = "3CAA";
    r.comment = "cache";
    FieldRecord f;
    f.bits = "15-08";
    f.digits = "00111100";
    f.value = 0x3C;
    f.name = "timing";
    f.meanings = {"3 wait states"};
    r.fields = {f, f};
    return r;
}

}  // namespace

TEST(Json, RegisterLineIsTheLibrarysSerialisation) {
    std::vector<RegisterRecord> cases;
    cases.push_back(record());
    RegisterRecord r = record();
    r.comment = "quote \" backslash \\ tab \t bell \x07 del \x7F";
    r.fields[0].name = "\xC3\xA4nderung \xE2\x94\x80";  // multi-byte UTF-8
    r.fields[1].meanings = {"", "two", "\\new line"};
    r.fields[1].is_volatile = true;
    r.fields[1].cpus = "0-4,6";
    r.cpu_values = {{"0-4,6", 0x3CAA, "3CAA"}, {"5", 0x3CAB, "3CAB"}};
    cases.push_back(r);
    r = record();
    r.keyword = "CR0";
    r.index.clear();
    r.mode = "CR0";
    r.skipped = true;
    r.fields.clear();
    cases.push_back(r);
    r = record();
    r.mode = "RDMSR";
    r.has_address = true;
    r.address = 0xC0000080;
    r.address_digits = 8;
    r.value = 0xFFFFFFFF;
    r.is_volatile = true;
    cases.push_back(r);
    r.mode = "DIRECT";
    r.address = 0x3F8;
    r.address_digits = 4;
    cases.push_back(r);
    r = record();
    r.expect = {"3CAA"};
    r.verdict = Verdict::NotApplicable;
    r.expect_line = 12;
    r.fields[0].expect = {"0011110X", "1\\"};
    r.fields[0].verdict = Verdict::Met;
    r.fields[1].expect = {"00000000"};
    r.fields[1].verdict = Verdict::Unmet;
    r.fields[1].kind = "inverted_flag";
    r.fields[1].low = 8;
    r.fields[1].high = 15;
    cases.push_back(r);
    for (const RegisterRecord& c : cases) {
        std::string line;
        write_json(line, c);
        const auto j = nlohmann::ordered_json::parse(line);
        EXPECT_EQ(j.dump(), line);
        EXPECT_EQ(j["comment"], c.comment);
        EXPECT_EQ(j["value"], c.skipped ? nlohmann::ordered_json() : nlohmann::ordered_json(c.value));
        ASSERT_EQ(j["fields"].size(), c.fields.size());
        for (std::size_t i = 0; i < c.fields.size(); ++i) {
            EXPECT_EQ(j["fields"][i]["name"], c.fields[i].name);
            EXPECT_EQ(j["fields"][i]["meanings"], c.fields[i].meanings);
            EXPECT_EQ(j["fields"][i].contains("line"), c.fields[i].verdict == Verdict::NotApplicable);
        }
        EXPECT_EQ(j.contains("line"), c.verdict == Verdict::NotApplicable);
    }
}

TEST(Json, Cp437TextBecomesUtf8) {
    const struct {
        std::string cp437, utf8;
    } cases[] = {
        {"plain", "plain"},
        {"\x84nderung", "\xC3\xA4nderung"},  // ä
        {"\xC4\xB3", "\xE2\x94\x80\xE2\x94\x82"},  // box drawing
        {std::string("a\0b", 3), "a?b"},     // NUL has no glyph
        {"\x01", "\xE2\x98\xBA"},            // a control byte is its glyph
    };
    for (const auto& c : cases) {
        std::string out;
        cp437_to_utf8_text(c.cp437, out);
        EXPECT_EQ(out, c.utf8) << c.cp437;
    }
}
