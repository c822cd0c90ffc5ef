/*
 * Turns pieces of text into small result structs and matches machine values against them. Numbers
 * rest on plain_number, which takes the common digits-only spelling without a copy; anything else
 * goes through read_number, and read_hex rewrites its text into the 'H' form before handing it
 * there. Index lists and refused_value build on read_hex. The EXPECT and FOR readers bring their
 * text to upper case and a fixed shape, which expect_met, for_fits and cpu_fits rely on when they
 * compare. Nothing is kept between calls, so a caller looks at ok, kind or text before it uses the
 * other members.
 */
#include "grammar/grammar.h"

#include <algorithm>

#include "text/strops.h"
#include "numbers/numbers.h"

namespace {

// A number of the common form, all digits of the base, short enough that it
// cannot overflow: its value, with nothing left after it.
bool plain_number(std::string_view s, int base, int32_t& v) {
    // Nine decimal digits stay below 2^31. Eight hex digits fill the uint32_t exactly, so FFFFFFFF
    // is accepted and comes out as -1.
    if (s.empty() || s.size() > (base == 16 ? 8u : 9u)) return false;
    uint32_t u = 0;
    for (char c : s) {
        const int d = hex_digit_value(c);
        if (d >= base) return false;
        u = u * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
    }
    // Written only on success: after a failed try v still holds what the caller put there, and the
    // next way of reading can use the same variable.
    v = static_cast<int32_t>(u);
    return true;
}

}  // namespace

// Tries plain decimal, then plain hex digits before an 'H', and only then copies the text to deal
// with a sign, '$', blanks or a ':' tail.
NumberRead read_number(std::string_view text) {
    NumberRead r;
    if (plain_number(text, 10, r.value)) {
        r.ok = true;
        return r;
    }
    const char last = text.empty() ? '\0' : text.back();
    if ((last == 'H' || last == 'h') && plain_number(text.substr(0, text.size() - 1), 16, r.value)) {
        r.ok = true;
        return r;
    }
    std::string x(text);
    // The 'H' is moved to the front as '$' before the ':' is looked for, as it stands at the very
    // end even when there is a tail: "50:2H" becomes "$50:2", then value 80 with rest "2".
    if (lastchar(x) == 'H' || lastchar(x) == 'h') {
        x.pop_back();
        x.insert(0, 1, '$');
    }
    if (const std::size_t colon = x.find(':'); colon != std::string::npos) {
        r.rest = x.substr(colon + 1);
        x.resize(colon);
    }
    noblank(x);
    // An 'H' directly before the ':' shows up only once the tail is cut. read_hex makes "50H:2H"
    // of "50H:2"; that leaves "$50H" here, and then "$50".
    if (lastchar(x) == 'H') x.pop_back();
    r.ok = parse_pascal_number(x, r.value);
    if (!r.ok) r.failed = x;
    return r;
}

NumberRead read_hex(std::string_view text) {
    NumberRead r;
    if (plain_number(text, 16, r.value)) {
        r.ok = true;
        return r;
    }
    std::string x(text);
    noblank(x);
    // The '$' has to go because read_number puts its own in front when it moves the 'H': "$50" is
    // handed on as "50H", not as "$50H".
    if (firstchar(x) == '$') x.erase(0, 1);
    if (lastchar(x) != 'H' && lastchar(x) != 'h') x.push_back('H');
    return read_number(x);
}

int capability_instance(std::string_view rest) {
    if (rest.empty()) return 1;
    // The limit of three digits also keeps std::stoi from throwing on a number too large; 256 to
    // 999 pass here and become 0 below.
    if (rest.size() > 3 || rest.find_first_not_of("0123456789") != std::string_view::npos) return 0;
    const int n = std::stoi(std::string(rest));
    return n >= 1 && n <= 255 ? n : 0;
}

namespace {

// One index of a list; the first may carry a byte number after ':', or '*'
// for the whole MSR.
bool read_index(std::string_view part, bool first, int32_t& v, IndexList& l) {
    std::string& failed = l.failed;
    if (plain_number(part, 16, v)) return true;  // most indexes: hex digits alone
    const NumberRead r = read_hex(part);
    if (!r.ok) {
        failed = r.failed;
        return false;
    }
    v = r.value;
    // A ':' tail counts on the first index only; behind a later one it is read and ignored.
    if (!first || r.rest.empty()) return true;
    if (noblank_view(r.rest) == "*") {
        l.whole_msr = true;
        return true;
    }
    // "1B:2" arrives here with v = 1Bh and rest "2". The byte number is hexadecimal too, like the
    // index.
    const NumberRead b = read_hex(r.rest);
    if (!b.ok) {
        failed = b.failed;
        return false;
    }
    l.line_byte = static_cast<uint8_t>(b.value);
    return true;
}

}  // namespace

IndexList read_index_list(std::string_view x) {
    IndexList l;
    // most lists: one index of hex digits alone, read as the loop reads it
    if (int32_t v = 0; plain_number(x, 16, v)) {
        l.index[0] = v;
        l.written = l.count = 1;
        l.ok = true;
        return l;
    }
    int n = 0;
    do {
        const std::size_t p = x.find('/');
        const std::string_view part = noblank_view(x.substr(0, p));
        int32_t v = 0;
        if (!read_index(part, n == 0, v, l)) {
            // A view into the caller's text, so it may be used only as long as that text lives.
            l.bad_part = part;
            return l;
        }
        if (n < 4) l.index[n] = v;  // parts beyond four are read and dropped
        // Drops the part with its '/'. For "50/51" this leaves "51", then nothing. After "50/"
        // nothing is left either, so a trailing '/' adds no index.
        x.remove_prefix(p == std::string_view::npos ? x.size() : p + 1);
        ++n;
        x = noblank_view(x);
    } while (!x.empty());
    l.written = n;
    l.count = n < 4 ? n : 4;
    l.ok = true;
    return l;
}

bool hex_pattern_bits(std::string_view digits, std::string& bits, std::string& failed) {
    // Digits are appended to bits, which is not cleared first; on a failure it keeps those
    // converted so far. "8X" appends "1000XXXX".
    for (char c : digits) {
        if (c == 'X' || c == 'x') {
            bits += "XXXX";
        } else if (const int d = hex_digit_value(c); d < 16) {
            bits += wbinx(d, 4);
        } else {
            failed = std::string("$") + c;  // as the number reader shows a bad digit
            return false;
        }
    }
    return true;
}

MaskRead read_mask(std::string mask) {
    MaskRead m;
    noblank(mask);
    if (firstchar(mask) == '%') mask.erase(0, 1);
    if (firstchar(mask) == '$') {
        std::string bin;
        if (!hex_pattern_bits(std::string_view(mask).substr(1), bin, m.failed)) return m;
        if (bin.size() > 33) bin.resize(33);
        mask = bin;
    }
    // Each digit shifts both masks, first digit highest. X puts a 1 in a (keep the old bit), '1'
    // puts a 1 in o (set it), '0' neither. "1X0" gives a = 2 and o = 4, so an old value of 3
    // becomes (3 & 2) | 4 = 6.
    uint32_t a = 0, o = 0;
    for (char c : mask) {
        if (c == 'X' || c == 'x') {
            a = (a << 1) | 1u;
            o <<= 1;
        } else if (c == '1') {
            a <<= 1;
            o = (o << 1) | 1u;
        } else if (c == '0') {
            a <<= 1;
            o <<= 1;
        }
    }
    m.andmask = static_cast<int32_t>(a);
    m.ormask = static_cast<int32_t>(o);
    // The width follows from the number of bit digits, leading zeros included: up to 8, up to 16,
    // or more. It must be taken before mask is moved from on the next line.
    m.width = mask.size() > 16 ? 32 : mask.size() > 8 ? 16 : 8;
    m.digits = std::move(mask);
    m.ok = true;
    return m;
}

std::string next_statement(std::string_view list, std::size_t& at) {
    static const charset kSeparators = make_charset("*,;");
    while (at < list.size() && list[at] == ' ') ++at;
    std::size_t end = at;
    while (end < list.size() && !inset(kSeparators, list[end])) ++end;
    std::string stmt = upper_case(std::string(list.substr(at, end - at)));
    // Only ',' and ';' are stepped over. At a '*' the cursor stays put, so each further call
    // returns an empty statement: "A,B*C" yields "A", "B", then nothing. An empty statement
    // between two separators looks the same to a caller that stops at the first empty one.
    at = end;
    if (at < list.size() && (list[at] == ',' || list[at] == ';')) ++at;
    return stmt;
}

bool cache_size_fits(int32_t kb, int32_t start) {
    // Rounded down, so below 32 KB there is no block and the size is refused. Each block counts
    // for 65536 bytes of addresses: 512 KB is 16 blocks, which from 100000h end at 1FFFFFh. The
    // 64-bit type keeps the product from overflowing for large sizes.
    const int64_t blocks = kb / 32;
    const int64_t last = start + blocks * 65536 - 1;
    return blocks >= 1 && last <= 0xFFFFFFFFll;
}

namespace {

// Digits of a bit value: 0, 1, X and blanks, or '$' and hexadecimal digits
// and X; -1 when another character stands in it.
int bit_digits(std::string v) {
    noblank(v);
    if (firstchar(v) == '$') {
        v.erase(0, 1);
        for (char c : v)
            if (hex_digit_value(c) > 15 && c != 'X' && c != 'x') return -1;
        // Each character behind the '$', X included, stands for four bits: "$8X" counts as 8.
        return 4 * static_cast<int>(v.size());
    }
    int n = 0;
    for (char c : v) {
        if (c == ' ') continue;
        if (c != '0' && c != '1' && c != 'X' && c != 'x') return -1;
        ++n;
    }
    return n;
}

}  // namespace

bool is_value(char f) {
    return f == '$' || f == '%' || f == '&' || (f >= '0' && f <= '9') || (f >= 'A' && f <= 'F') || (f >= 'a' && f <= 'f');
}

ValueRefusal refused_value(std::string_view value, int width, const std::string& register_name) {
    const std::string v(value);
    const std::string reg =
        width > 0 ? message(Msg::RegisterWidth, {register_name, std::to_string(width)}) : register_name;
    // Comes after reg is built, so that the message names a width only where one is known.
    if (width <= 0) width = 32;  // unknown: the widest register
    const auto refusal = [](Msg id, std::initializer_list<std::string_view> args) {
        return ValueRefusal{id, message(id, args)};
    };
    std::string t = v;
    noblank(t);
    if (firstchar(t) == '$') t.erase(0, 1);
    // Tested ahead of is_value, which does not know '-' and would let the value pass as no value
    // at all. The '$' is taken off first so that "$-5" is caught too.
    if (firstchar(t) == '-') return refusal(Msg::ValueNegative, {v, reg});
    if (firstchar(v) == '%' || firstchar(v) == '&') {
        const int n = bit_digits(v.substr(1));
        if (n < 0) return refusal(Msg::BitValueChars, {v});
        if (n > width) return refusal(Msg::BitValueTooLong, {v, reg});
        return {};
    }
    if (!is_value(firstchar(v))) return {};
    const NumberRead r = read_hex(v);
    if (!r.ok) return refusal(Msg::HexNumberError, {r.failed});
    const uint32_t x = static_cast<uint32_t>(r.value);
    // Shifting a 32-bit value by 32 is undefined, hence the first test. For width 8, 1FF >> 8 is 1
    // and refused, FF >> 8 is 0 and taken.
    if (width < 32 && (x >> width) != 0) return refusal(Msg::ValueTooWide, {v, reg});
    return {};
}

MemBase parse_mem_base(std::string_view value) {
    std::string_view v = noblank_view(value);
    MemBase r;
    // B and A are compared by their digit values 11 and 10, which covers both cases. 'R' is no hex
    // digit, so no address is mistaken for a BAR. "BAR6" and a bare "BAR" end as BadBar.
    if (v.size() >= 3 && hex_digit_value(v[0]) == 11 && hex_digit_value(v[1]) == 10 && (v[2] == 'R' || v[2] == 'r')) {
        const bool one_digit = v.size() == 4 && v[3] >= '0' && v[3] <= '5';
        r.kind = one_digit ? MemBase::Bar : MemBase::BadBar;
        r.bar = one_digit ? v[3] - '0' : -1;
        return r;
    }
    if (!v.empty() && v.front() == '$') v.remove_prefix(1);
    else if (!v.empty() && (v.back() == 'H' || v.back() == 'h')) v.remove_suffix(1);
    while (v.size() > 1 && v.front() == '0') v.remove_prefix(1);
    // Sixteen hex digits are 64 bits. Leading zeros are already gone, so they do not count towards
    // the limit.
    if (v.empty() || v.size() > 16) return r;
    for (char c : v) {
        const int d = hex_digit_value(c);
        // kind is still BadNumber here, but address may hold the digits read so far: it means
        // something only with kind Address.
        if (d >= 16) return r;
        r.address = r.address * 16 + static_cast<uint64_t>(d);
    }
    r.kind = MemBase::Address;
    return r;
}

ExpectRead read_expect(std::string_view text, bool hex) {
    ExpectRead r;
    std::string value;
    const auto take = [&] {
        const bool fits = !value.empty() && std::all_of(value.begin(), value.end(), [&](char c) {
            return c == 'X' || c == '0' || c == '1' || (hex && hex_digit_value(c) < 16);
        });
        // Only the first bad value is kept. It can be empty, as for "1,,0", so ok tells of the
        // failure and not bad. The value is still added to the list.
        if (!fits && r.ok) r.ok = false, r.bad = value;
        r.values.push_back(value);
        value.clear();
    };
    for (const char c : text) {
        if (c == ',') take();
        else if (c != ' ' && c != '\t') value.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    take();
    return r;
}

bool expect_met(std::string_view digits, const std::vector<std::string>& values) {
    for (const std::string& v : values) {
        // X stands for exactly one digit, so "X" does not meet a two-digit field, while "1X" meets
        // "10" and "11".
        if (v.size() != digits.size()) continue;
        bool met = true;
        for (std::size_t i = 0; i < v.size() && met; ++i) met = v[i] == 'X' || v[i] == digits[i];
        if (met) return true;
    }
    return false;
}

namespace {

// Calls take with each ','-separated item of list, blanks and tabs dropped.
template <class Take>
void each_list_item(std::string_view list, Take take) {
    std::string item;
    for (const char c : list) {
        if (c == ',') {
            take(item);
            item.clear();
        } else if (c != ' ' && c != '\t') {
            item.push_back(c);
        }
    }
    // The last item has no ',' behind it. An empty list, or one ending in ',', therefore calls
    // take with an empty item.
    take(item);
}

// "VENDOR [FAMILY[,FAMILY]...]" after FOR CPU, upper-cased: the vendor as
// CPUID names it (twelve letters and digits), each family 1 to 3 hex digits.
ForRead read_for_cpu(const std::string& t) {
    ForRead r;
    r.cpu = true;
    std::size_t at = t.find_first_not_of(' ');
    const std::size_t end = t.find(' ', at);
    r.cpu_for.vendor = at == std::string::npos ? "" : t.substr(at, end - at);
    const bool vendor_ok = r.cpu_for.vendor.size() == 12 &&
                           std::all_of(r.cpu_for.vendor.begin(), r.cpu_for.vendor.end(), [](char c) {
                               return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                           });
    if (!vendor_ok) {
        r.bad = r.cpu_for.vendor.empty() ? t : r.cpu_for.vendor;
        return r;
    }
    const auto take = [&](const std::string& family) {
        uint32_t v = 0;
        bool ok = !family.empty() && family.size() <= 3;
        for (const char c : family) {
            const auto d = hex_digit_value(c);
            if (d < 16) v = v * 16 + static_cast<uint32_t>(d);
            else ok = false;
        }
        // r.ok is derived from bad being empty, so an empty family must leave some text there: the
        // whole of t, which holds at least the vendor.
        if (!ok && r.bad.empty()) r.bad = family.empty() ? t : family;
        r.cpu_for.families.push_back(v);
    };
    // Without this test a vendor followed only by blanks would yield one empty family and be
    // refused, instead of meaning any family.
    if (end != std::string::npos && t.find_first_not_of(' ', end) != std::string::npos)
        each_list_item(std::string_view(t).substr(end + 1), take);
    r.ok = r.bad.empty();
    return r;
}

}  // namespace

bool cpu_fits(const CpuFor& f, std::string_view vendor, uint32_t family) {
    if (!equals_upcased(vendor, f.vendor)) return false;
    return f.families.empty() || std::find(f.families.begin(), f.families.end(), family) != f.families.end();
}

ForRead read_for(std::string_view text) {
    ForRead r;
    // for_fits compares with upper-case digits and a capital X, so the IDs have to be stored that
    // way.
    const std::string t = upper_case(std::string(text));
    const std::size_t blank = t.find(' ');
    if (t.substr(0, blank) == "CPU" && blank != std::string::npos) return read_for_cpu(t.substr(blank + 1));
    if (t.substr(0, blank) != "PCI" || blank == std::string::npos) {
        r.bad = t;
        return r;
    }
    const auto take = [&](std::string id) {
        // "8086:*" becomes "8086:XXXX", which gives every ID the nine characters that the check
        // below and for_fits count on.
        if (id.size() > 5 && id.substr(5) == "*") id = id.substr(0, 5) + "XXXX";
        // the vendor in hex digits, the device in hex digits or X
        bool fits = id.size() == 9 && id[4] == ':';
        for (std::size_t i = 0; i < id.size() && fits; ++i)
            fits = i == 4 || hex_digit_value(id[i]) < 16 || (id[i] == 'X' && i > 4);
        if (!fits && r.bad.empty()) r.bad = id;
        r.ids.push_back(id);
    };
    each_list_item(std::string_view(t).substr(blank + 1), take);
    r.ok = r.bad.empty();
    return r;
}

bool for_fits(const std::vector<std::string>& ids, uint16_t vendor, uint16_t device) {
    static const char hexd[] = "0123456789ABCDEF";
    char have[10] = {};
    const uint32_t both = static_cast<uint32_t>(vendor) << 16 | device;
    // Writes the IDs in the form of a FOR line: 8086h and 1C4Ah give "8086:1C4A". The shift falls
    // by 4 for each digit but not at the ':', so the eight digits use up all 32 bits.
    for (int i = 0, shift = 28; i < 9; ++i) {
        if (i == 4) {
            have[i] = ':';
            continue;
        }
        have[i] = hexd[(both >> shift) & 15];
        shift -= 4;
    }
    for (const std::string& id : ids) {
        bool fits = id.size() == 9;
        for (std::size_t i = 0; i < 9 && fits; ++i) fits = id[i] == 'X' || id[i] == have[i];
        if (fits) return true;
    }
    return false;
}
