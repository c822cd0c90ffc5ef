// The --json writer: each register line is the library's own serialisation
// of the record, byte for byte, whatever the texts hold: read back by the
// library, it is written again unchanged, has the schema's keys in their
// order and holds every value of the record.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "report/json.h"
#include "report/report.h"

namespace {

// The plain record that the cases below vary: no verdict, no address, no CPU list. Its fields are
// two copies of one, the upper byte of 0x3CAA (0x3C, bits 15-08), so that a case can change one
// and leave the other as it was.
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

using Json = nlohmann::ordered_json;

// Gives the keys in the order of the text. This needs ordered_json; the library's default object
// type would sort them and hide a wrong order.
std::vector<std::string> keys(const Json& j) {
    std::vector<std::string> k;
    for (auto it = j.begin(); it != j.end(); ++it) k.push_back(it.key());
    return k;
}

// Verdict::None falls to the default and becomes null, so the key is present even where nothing
// was expected.
Json verdict(Verdict v) {
    switch (v) {
        case Verdict::Met: return "met";
        case Verdict::Unmet: return "unmet";
        case Verdict::NotApplicable: return "not applicable";
        default: return nullptr;
    }
}

// Null says that nothing was expected; with a verdict the value is an array.
Json expected_values(const std::vector<std::string>& values, Verdict v) { return v == Verdict::None ? Json() : Json(values); }

// A negative bit number means that the record has none, which is written as null.
Json bit(int b) { return b < 0 ? Json() : Json(b); }

// The digits are a minimum, filled with leading zeros: 0x3F8 with 4 digits is "03F8". The buffer
// has room for the 16 digits of a 64-bit value and the closing NUL.
std::string hex(uint64_t v, int digits) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%0*llX", digits, static_cast<unsigned long long>(v));
    return buf;
}

// The keys in the schema's order and every value as the record holds it.
void expect_field_of(const Json& j, const FieldRecord& f) {
    std::vector<std::string> order = {"bits", "low", "high", "digits", "value", "name", "kind", "meanings", "volatile", "cpus", "expect", "verdict"};
    // The expectation's line number is a key for this one verdict; for the others the key must be
    // absent, not null.
    if (f.verdict == Verdict::NotApplicable) order.push_back("line");
    EXPECT_EQ(keys(j), order);
    EXPECT_EQ(j["bits"], f.bits);
    EXPECT_EQ(j["low"], bit(f.low));
    EXPECT_EQ(j["high"], bit(f.high));
    EXPECT_EQ(j["digits"], f.digits);
    EXPECT_EQ(j["value"], f.value);
    EXPECT_EQ(j["name"], f.name);
    EXPECT_EQ(j["kind"], f.kind);
    EXPECT_EQ(j["meanings"], f.meanings);
    EXPECT_EQ(j["volatile"], f.is_volatile);
    EXPECT_EQ(j["cpus"], f.cpus.empty() ? Json() : Json(f.cpus));
    EXPECT_EQ(j["expect"], expected_values(f.expect, f.verdict));
    EXPECT_EQ(j["verdict"], verdict(f.verdict));
    if (f.verdict == Verdict::NotApplicable) {
        EXPECT_EQ(j["line"], f.expect_line);
    }
}

void expect_register_of(const Json& j, const RegisterRecord& r) {
    std::vector<std::string> order = {"keyword", "index", "mode", "address", "msr", "width", "value", "hex", "cpus",
                                      "comment", "volatile", "expect", "verdict"};
    if (r.verdict == Verdict::NotApplicable) order.push_back("line");
    // Added last because the optional "line" stands before "fields".
    order.push_back("fields");
    EXPECT_EQ(keys(j), order);
    EXPECT_EQ(j["keyword"], r.keyword);
    EXPECT_EQ(j["index"], r.index);
    EXPECT_EQ(j["mode"], r.mode);
    EXPECT_EQ(j["address"], r.has_address ? Json(hex(r.address, r.address_digits)) : Json());
    EXPECT_EQ(j["msr"], r.has_msr ? Json(hex(r.msr, 16)) : Json());
    EXPECT_EQ(j["width"], r.width);
    // A skipped register has null for both value and hex, although the record may still hold old
    // numbers, as the CR0 case does.
    EXPECT_EQ(j["value"], r.skipped ? Json() : Json(r.value));
    EXPECT_EQ(j["hex"], r.skipped ? Json() : Json(r.hex));
    // Has to be an ASSERT: with fewer elements in the JSON the loop would index past the end of
    // the array.
    ASSERT_EQ(j["cpus"].size(), r.cpu_values.size());
    for (std::size_t i = 0; i < r.cpu_values.size(); ++i)
        EXPECT_EQ(j["cpus"][i], (Json{{"cpus", r.cpu_values[i].cpus}, {"value", r.cpu_values[i].value}, {"hex", r.cpu_values[i].hex}}));
    EXPECT_EQ(j["comment"], r.comment);
    EXPECT_EQ(j["volatile"], r.is_volatile);
    EXPECT_EQ(j["expect"], expected_values(r.expect, r.verdict));
    EXPECT_EQ(j["verdict"], verdict(r.verdict));
    if (r.verdict == Verdict::NotApplicable) {
        EXPECT_EQ(j["line"], r.expect_line);
    }
    ASSERT_EQ(j["fields"].size(), r.fields.size());
    for (std::size_t i = 0; i < r.fields.size(); ++i) expect_field_of(j["fields"][i], r.fields[i]);
}

}  // namespace

TEST(Json, RegisterLineIsTheLibrarysSerialisation) {
    std::vector<RegisterRecord> cases;
    cases.push_back(record());
    RegisterRecord r = record();
    // JSON demands escapes for the quote, the backslash and characters below 0x20, but not for
    // 0x7F.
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
    // Does not fit a signed 32-bit integer and must come back as the same positive number.
    r.value = 0xFFFFFFFF;
    r.is_volatile = true;
    cases.push_back(r);
    // Goes on with the record of the case before, so the value and the volatile mark stay; the
    // address now has 4 digits instead of 8.
    r.mode = "DIRECT";
    r.address = 0x3F8;
    r.address_digits = 4;
    cases.push_back(r);
    r = record();
    r.expect = {"3CAA"};
    // The register is not applicable while its fields are met and unmet, so "line" is expected at
    // the register and at neither field.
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
        const Json j = Json::parse(line);
        // Also rules out extra blanks or a newline at the end, which parse would accept but dump
        // does not write.
        EXPECT_EQ(j.dump(), line);
        expect_register_of(j, c);
    }
}

TEST(Json, Cp437TextBecomesUtf8) {
    // std::string instead of a char pointer, because the row with the NUL needs its length: a
    // pointer would end at "a".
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
        // Bytes are converted one by one, without a check for text that is UTF-8 already: C4 B3
        // would be a valid UTF-8 pair, yet gives two box characters.
        cp437_to_utf8_text(c.cp437, out);
        EXPECT_EQ(out, c.utf8) << c.cp437;
    }
}
