/*
 * Builds the JSON documents of a run, of --check and of --access. Register records are appended to
 * a string piece by piece; the smaller parts go through the library's dump, in the same compact
 * form. In a run, command opens an object, reg adds registers to it and hands the text on in large
 * pieces, and write only collects. finish closes what is open and adds the collected writes, the
 * messages and the exit code, so it comes last. set_source must come before the first command or
 * register, because the head is written once.
 */
#include "report/json.h"

#include <charconv>
#include <cstring>

#include <nlohmann/json.hpp>

#include "platform/console.h"
#include "platform/linux/access.h"

namespace {

using Json = nlohmann::ordered_json;

// A threshold, not a limit: it is tested after a whole register or message is appended, so a piece
// written out can be longer.
constexpr std::size_t kFlushAt = 65536;

// Exactly digits characters, highest first: 1F0h gives "01F0" with 4 digits and "F0" with 2, the
// bits above being dropped. digits may be 16 at most, or the shift exceeds the value's width; 0
// gives an empty text.
std::string hex(uint64_t v, int digits) {
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) s.push_back(d[(v >> shift) & 15]);
    return s;
}

// The writer of a register record below writes exactly what the library
// would write for the same object (tests/unit/json_test.cpp reads it back);
// these are its pieces.
bool plain_json(std::string_view s) {
    std::size_t i = 0;
    // eight bytes at once: a byte below 20h or above 7Eh sets its high bit
    // in w - 20h or w + 1, a quote or backslash in (w ^ q) - 1 (a borrow or
    // carry between the bytes only ever follows such a byte)
    constexpr uint64_t ones = 0x0101010101010101u, high = 0x8080808080808080u;
    for (uint64_t w; i + 8 <= s.size(); i += 8) {
        // Copied rather than read through a cast pointer, since the text may start at any
        // alignment.
        std::memcpy(&w, s.data() + i, 8);
        const uint64_t quote = (w ^ (ones * '"')) - ones, backslash = (w ^ (ones * '\\')) - ones;
        // A quote gives 22h ^ 22h = 0, and 0 - 1 = FFh sets the high bit; 7Fh + 1 = 80h does too.
        // This only ends the fast loop: the byte loop below looks at the same eight bytes again
        // and decides.
        if (((w | (w - 0x20 * ones) | (w + ones) | quote | backslash) & high) != 0) break;
    }
    for (; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        // A false here only costs the slower way through the library, so the test may be too
        // strict, but it must not pass a byte that needs an escape.
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') return false;
    }
    return true;
}

void put_string(std::string& out, std::string_view s) {
    if (!plain_json(s)) {
        out += json_text(Json(std::string(s)));  // escapes and multi-byte characters: the library's own way
        return;
    }
    out += '"';
    out += s;
    out += '"';
}

// The largest value has ten digits, so the buffer suffices and the conversion cannot fail.
// to_chars writes no closing NUL, hence the append up to r.ptr.
void put_number(std::string& out, uint32_t v) {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void put_bool(std::string& out, bool b) { out += b ? "true" : "false"; }

// A field that selects no bits has -1 as its lowest and highest bit; null keeps it apart from bit
// 0.
void put_bit(std::string& out, int bit) {
    if (bit < 0) out += "null";
    else put_number(out, static_cast<uint32_t>(bit));
}

// Null for Verdict::None, which put_expect must sort out first: appending a null pointer to a
// string is undefined.
const char* verdict_text(Verdict v) {
    switch (v) {
        case Verdict::Met: return "met";
        case Verdict::Unmet: return "unmet";
        case Verdict::NotApplicable: return "not applicable";
        default: return nullptr;
    }
}

// ,"expect":[...],"verdict":"..." as the library writes them
void put_expect(std::string& out, const std::vector<std::string>& values, Verdict v, int line) {
    // Both keys are written even without an EXPECT line, as null, so a reader finds them in every
    // register and field. "line" follows only for NotApplicable.
    out += ",\"expect\":";
    if (v == Verdict::None) {
        out += "null,\"verdict\":null";
        return;
    }
    out += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ',';
        put_string(out, values[i]);
    }
    out += "],\"verdict\":\"";
    out += verdict_text(v);
    out += '"';
    if (v != Verdict::NotApplicable) return;
    out += ",\"line\":";
    put_number(out, static_cast<uint32_t>(line));
}

// Each key after the first brings its own comma, so a key added in the middle needs one too.
void put_field(std::string& out, const FieldRecord& f) {
    out += "{\"bits\":";
    put_string(out, f.bits);
    out += ",\"low\":";
    put_bit(out, f.low);
    out += ",\"high\":";
    put_bit(out, f.high);
    out += ",\"digits\":";
    put_string(out, f.digits);
    out += ",\"value\":";
    put_number(out, f.value);
    out += ",\"name\":";
    put_string(out, f.name);
    out += ",\"kind\":\"";
    // Goes out without escaping, so a kind must be plain text without quotes or backslashes, as
    // the three the record writer sets are.
    out += f.kind;
    out += "\",\"meanings\":[";
    for (std::size_t i = 0; i < f.meanings.size(); ++i) {
        if (i > 0) out += ',';
        put_string(out, f.meanings[i]);
    }
    out += "],\"volatile\":";
    put_bool(out, f.is_volatile);
    out += ",\"cpus\":";
    if (f.cpus.empty()) out += "null";
    else put_string(out, f.cpus);
    put_expect(out, f.expect, f.verdict, f.expect_line);
    out += '}';
}

}  // namespace

// Appends the bare object; the separator before it is the caller's. The order of the appends is
// the order of keys in the document.
void write_json(std::string& out, const RegisterRecord& r) {
    out += "{\"keyword\":";
    put_string(out, r.keyword);
    out += ",\"index\":[";
    for (std::size_t i = 0; i < r.index.size(); ++i) {
        if (i > 0) out += ',';
        put_string(out, r.index[i]);
    }
    out += "],\"mode\":";
    put_string(out, r.mode);
    out += ",\"address\":";
    if (r.has_address) put_string(out, hex(r.address, r.address_digits));
    else out += "null";
    out += ",\"msr\":";
    if (r.has_msr) put_string(out, hex(r.msr, 16));
    else out += "null";
    out += ",\"width\":";
    put_number(out, static_cast<uint32_t>(r.width));
    // A skipped register's record holds 0, which would read as a real value; null tells the two
    // apart.
    if (r.skipped) {
        out += ",\"value\":null,\"hex\":null";
    } else {
        out += ",\"value\":";
        put_number(out, r.value);
        out += ",\"hex\":";
        put_string(out, r.hex);
    }
    // Stays an empty array when all CPUs agree; the single value above then holds for all of them.
    out += ",\"cpus\":[";
    for (std::size_t i = 0; i < r.cpu_values.size(); ++i) {
        out += i > 0 ? ",{\"cpus\":" : "{\"cpus\":";
        put_string(out, r.cpu_values[i].cpus);
        out += ",\"value\":";
        put_number(out, r.cpu_values[i].value);
        out += ",\"hex\":";
        put_string(out, r.cpu_values[i].hex);
        out += '}';
    }
    out += "],\"comment\":";
    put_string(out, r.comment);
    out += ",\"volatile\":";
    put_bool(out, r.is_volatile);
    put_expect(out, r.expect, r.verdict, r.expect_line);
    out += ",\"fields\":[";
    for (std::size_t i = 0; i < r.fields.size(); ++i) {
        if (i > 0) out += ',';
        put_field(out, r.fields[i]);
    }
    out += "]}";
}

std::string json_text(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string head_json(const DocumentHead& h) {
    // Used for file and path only; an empty host, time or machine stays "".
    const auto text = [](const std::string& s) { return s.empty() ? Json(nullptr) : Json(s); };
    std::string out = "{\"version\":2,\"file\":" + json_text(text(h.file));
    out += ",\"path\":" + json_text(text(h.path));
    out += ",\"host\":" + json_text(Json(h.host));
    out += ",\"time\":" + json_text(Json(h.time));
    out += ",\"machine\":" + json_text(Json(h.machine));
    return out;
}

std::string check_json(const std::vector<CheckFinding>& findings, const std::vector<CheckedFile>& files, int exit_code,
                       const DocumentHead& head) {
    Json found = Json::array();
    for (const CheckFinding& f : findings) {
        std::string text;
        // Only the message is converted; the file and the rule go in as they are.
        cp437_to_utf8_text(f.message, text);
        Json j = Json::object();
        j["file"] = f.file;
        j["line"] = f.line;
        j["rule"] = f.rule;
        j["message"] = text;
        j["ends_run"] = f.ends_run;
        found.push_back(std::move(j));
    }
    Json checked = Json::array();
    for (const CheckedFile& c : files) {
        Json j = Json::object();
        j["file"] = c.file;
        // A count of 0 is a file checked without findings; a negative one makes "found" false and
        // "findings" null.
        j["found"] = c.findings >= 0;
        j["findings"] = c.findings >= 0 ? Json(c.findings) : Json(nullptr);
        checked.push_back(std::move(j));
    }
    // The closing brace here belongs to the object head_json opened. "total" counts the findings
    // listed, not the sum of the files' counts.
    return head_json(head) + ",\"findings\":" + json_text(found) + ",\"files\":" + json_text(checked) +
           ",\"total\":" + std::to_string(findings.size()) + ",\"exit_code\":" + std::to_string(exit_code) + "}\n";
}

std::string access_json(const AccessAnswers& a, const DocumentHead& head) {
    const auto utf8 = [](const std::string& cp437) {
        std::string s;
        cp437_to_utf8_text(cp437, s);
        return s;
    };
    Json kinds = Json::array();
    for (const AccessAnswer& k : a.kinds) {
        Json j = Json::object();
        j["kind"] = k.kind;
        j["name"] = utf8(k.label);
        j["ok"] = k.ok;
        // The cause repeats the text, but only for a kind that is not ok. The document's exit code
        // is 0 either way.
        j["cause"] = k.ok ? Json(nullptr) : Json(utf8(k.text));
        j["text"] = utf8(k.text);
        kinds.push_back(std::move(j));
    }
    return head_json(head) + ",\"user\":" + json_text(Json(utf8(a.user))) + ",\"access\":" + json_text(kinds) +
           ",\"exit_code\":0}\n";
}

// The state of a document being written. Text already flushed cannot be changed, so separators are
// put before an item, chosen by the first_ flags, not after it.
struct JsonReport::Doc {
    std::string text;  // gathers the document; goes out in large writes
    DocumentHead head;
    bool begun = false, in_command = false, first_register = true, first_command = true;
    // Held back to the end, because a write can come while the "commands" array is still open.
    Json writes = Json::array();

    void flush() {
        con().write_document(text);
        text.clear();
    }
    void value(const Json& j) { text += json_text(j); }
    // Called by command and finish alike, so a run without any command still gives a whole
    // document; later calls do nothing.
    void begin() {
        if (begun) return;
        begun = true;
        text += head_json(head);
        text += ",\"commands\":[";
    }
    // Closes the registers array and its command's object. It does nothing when none is open, so
    // it can be called before the first command.
    void end_command() {
        if (in_command) text += "]}";
        in_command = false;
    }
};

JsonReport::JsonReport() : d_(std::make_unique<Doc>()) {}
// Defined here because unique_ptr can delete a Doc only where its type is complete.
JsonReport::~JsonReport() = default;

void JsonReport::set_source(DocumentHead head) { d_->head = std::move(head); }

// The head must stand and the previous command be closed before a new object begins.
void JsonReport::command(std::string_view text, std::string_view pci) {
    Doc& d = *d_;
    d.begin();
    d.end_command();
    d.text += d.first_command ? "\n{\"command\":" : ",\n{\"command\":";
    d.first_command = false;
    d.value(Json(std::string(text)));
    d.text += ",\"pci\":";
    d.value(pci.empty() ? Json(nullptr) : Json(std::string(pci)));
    d.text += ",\"registers\":[";
    d.in_command = true;
    d.first_register = true;
}

void JsonReport::reg(const RegisterRecord& r) {
    Doc& d = *d_;
    // A register before any command still needs an array to stand in, so a command with empty text
    // and null "pci" is opened for it.
    if (!d.in_command) command("", "");
    d.text += d.first_register ? "\n" : ",\n";
    d.first_register = false;
    write_json(d.text, r);
    if (d.text.size() >= kFlushAt) d.flush();
}

void JsonReport::write(const WriteRecord& w) {
    Json j = Json::object();
    j["access"] = w.access;
    j["width"] = w.width;
    j["old"] = w.old_value;
    // Four bits a digit: FFh at width 16 is written "00FF".
    j["old_hex"] = hex(w.old_value, w.width / 4);
    j["new"] = w.new_value;
    j["new_hex"] = hex(w.new_value, w.width / 4);
    d_->writes.push_back(std::move(j));
}

// To be called once: begun stays set, so anything appended later would stand after the closing
// brace.
void JsonReport::finish(MessageLines& messages, int exit_code) {
    Doc& d = *d_;
    d.begin();
    d.end_command();
    d.text += "\n],\"writes\":";
    d.value(d.writes);
    // as the library writes the array; a message a line of the benchmark file
    d.text += ",\"messages\":[";
    bool first = true;
    // Each message is appended as it comes and flushed at the threshold, so a long list is never
    // held whole as a Json array.
    messages.each([&](std::string_view line) {
        if (!first) d.text += ',';
        first = false;
        put_string(d.text, line);
        if (d.text.size() >= kFlushAt) d.flush();
    });
    d.text += ']';
    d.text += ",\"exit_code\":";
    d.value(Json(exit_code));
    d.text += "}\n";
    d.flush();
}
