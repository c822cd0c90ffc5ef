/*
 * Turns a typed setting, either a register's place or a field's name before '=', into the places
 * to write and the value text for them, or into a message saying why it can't. The text is split
 * at '=' and then at the colon between place and field name. A bare place takes the value nearly
 * as typed, while a field's value becomes bit digits and then a mask over the whole register.
 * Registers and fields come from the scan of the description file, which is only read here.
 */
#include "interp/fieldset.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "grammar/grammar.h"
#include "messages/messages.h"
#include "numbers/numbers.h"
#include "text/strops.h"

namespace {

// Upper case, blanks at the ends dropped and runs of blanks inside as one:
// names and meanings are typed as the report shows them, in any case.
std::string folded(std::string_view s) {
    std::string out;
    for (char c : s) {
        const bool blank = c == ' ' || c == '\t';
        // A blank at the start or after another blank is dropped, which leaves at most one at the
        // end for the pop below: "  Fast   mode " becomes "FAST MODE".
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return upper_case(out);
}

// The length limit also bounds the later stoul calls, so they can neither overflow nor throw on
// what passes here.
bool hex_digits(std::string_view s, std::size_t most) {
    return !s.empty() && s.size() <= most && s.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// A register's place: "INDEX" outside a capability, "ID+INDEX" inside one
// (two digits of ID for CAPABILITY, four for EXTCAPABILITY; "ID:N+INDEX"
// in the block of its N-th instance, as the file writes it).
struct Place {
    // Written exactly as ScannedRegister::scope, since the two are compared as strings.
    std::string scope;
    int32_t index = 0;
};

bool parse_place(std::string_view s, Place& p) {
    const std::size_t plus = s.find('+');
    std::string_view id, index = s;
    if (plus != std::string_view::npos) id = s.substr(0, plus), index = s.substr(plus + 1);
    std::string_view nth;
    // nth has to be cut out before id is shortened, because both are taken from the same view.
    if (const std::size_t colon = id.find(':'); colon != std::string_view::npos) nth = id.substr(colon + 1), id = id.substr(0, colon);
    if (!hex_digits(index, 4) || (plus != std::string_view::npos && !hex_digits(id, 4))) return false;
    const int instance = capability_instance(nth);
    if (instance == 0) return false;
    p.index = static_cast<int32_t>(std::stoul(std::string(index), nullptr, 16));
    p.scope.clear();
    if (plus == std::string_view::npos) return true;
    char b[8];
    // The number of digits typed picks the kind of capability, leading zeros included: "1" gives
    // "01", but "001" gives "0001" and so names an extended one.
    std::snprintf(b, sizeof b, id.size() <= 2 ? "%02X" : "%04X", static_cast<unsigned>(std::stoul(std::string(id), nullptr, 16)));
    // The first instance carries no suffix, so its scope equals the plain ID; instance 2 of ID 10
    // gives "10:2".
    p.scope = instance > 1 ? std::string(b) + ":" + std::to_string(instance) : b;
    return true;
}

bool at_place(const ScannedRegister& r, const Place& p) { return r.scope == p.scope && r.index == p.index; }

std::string place_text(const ScannedRegister& r) {
    char b[16];
    std::snprintf(b, sizeof b, "%02X", static_cast<unsigned>(r.index));
    return r.scope.empty() ? b : r.scope + "+" + b;
}

// The (up to) three of names nearest to typed, by edit distance.
std::string nearest(std::vector<std::string> names, const std::string& typed) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return edit_distance(folded(a), typed) < edit_distance(folded(b), typed);
    });
    if (names.size() > 3) names.resize(3);
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out.empty() ? "-" : out;
}

// The meanings that give one value each: cases of bit digits without X,
// as wide as the field, and an enable bit's two words.
std::vector<ScannedCase> meanings(const ScannedField& f) {
    const std::size_t width = static_cast<std::size_t>(std::popcount(f.bits));
    std::vector<ScannedCase> out;
    for (const ScannedCase& c : f.cases)
        if (c.bits.size() == width && c.bits.find('X') == std::string::npos && c.text.find('^') == std::string::npos)
            out.push_back(c);
    // With disabled '0', the digit 0 means "disabled" and 1 means "enabled"; with '1' it is the
    // other way round. These two words come after the field's own cases, so a case with the same
    // text wins.
    if (f.disabled != 0 && width == 1) {
        out.push_back({std::string(1, f.disabled), "disabled"});
        out.push_back({std::string(1, f.disabled == '0' ? '1' : '0'), "enabled"});
    }
    return out;
}

// The field's value as bit digits: digits as the report shows them, $hex,
// or a meaning.
bool field_digits(const ScannedField& f, const std::string& value, std::string& digits, std::string& why) {
    const int width = std::popcount(f.bits);
    const bool bits = !value.empty() && value.find_first_not_of("01") == std::string::npos;
    if (bits && static_cast<int>(value.size()) == width) {
        digits = value;
        return true;
    }
    const bool hex = value.size() > 1 && value[0] == '$' && hex_digits(std::string_view(value).substr(1), 8);
    if (hex) {
        const unsigned long v = std::stoul(value.substr(1), nullptr, 16);
        // The width test comes first because shifting by 32 is undefined where unsigned long has
        // 32 bits. For four bits the limit is 16, so $F fits and $10 is refused.
        if (width >= 32 || v < (1ul << width)) {
            for (int i = width - 1; i >= 0; --i) digits += ((v >> i) & 1) ? '1' : '0';
            return true;
        }
    }
    // A value of only 0s and 1s, or a well-formed $hex, that doesn't fit the field is refused for
    // its width and never looked up as a meaning.
    if (bits || hex) {
        why = message(Msg::SetValueWidth, {value, f.name, std::to_string(width)});
        return false;
    }
    const std::string typed = folded(value);
    std::vector<std::string> texts;
    for (const ScannedCase& c : meanings(f)) {
        if (folded(c.text) == typed) {
            digits = c.bits;
            return true;
        }
        texts.push_back(c.text);
    }
    why = message(Msg::SetNoMeaning, {f.name, value, nearest(texts, typed)});
    return false;
}

// The set command's bit mask: the field's digits at its bits, X elsewhere.
std::string bit_mask(int width, uint32_t bits, const std::string& digits) {
    std::string mask = "%";
    std::size_t next = 0;
    for (int bit = width - 1; bit >= 0; --bit)
        mask += ((bits >> bit) & 1) && next < digits.size() ? digits[next++] : 'X';
    return mask;
}

// Points into the scan, so a hit is valid only while the scan's vectors stay unchanged.
struct Hit {
    const ScannedRegister* reg;
    const ScannedField* field;
};

// Without a place, the field is looked for in every register. The names passed on the way are kept
// for the suggestions given when nothing matches.
bool field_write(const std::string& name, const Place* place, const std::string& value, const DescriptionScan& scan,
                 FieldSet& out, std::string& why) {
    const std::string typed = folded(name);
    std::vector<Hit> hits;
    std::vector<std::string> names;
    for (const ScannedRegister& r : scan.registers) {
        if (place && !at_place(r, *place)) continue;
        for (const ScannedField& f : r.fields) {
            names.push_back(f.name);
            if (folded(f.name) == typed) hits.push_back({&r, &f});
        }
    }
    if (hits.empty()) {
        why = message(Msg::SetNoField, {name, nearest(names, typed)});
        return false;
    }
    std::vector<std::string> places;
    for (const Hit& h : hits) places.push_back(place_text(*h.reg));
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    // One register described in several branches counts as one place here; only a name found at
    // different places is ambiguous and needs the place typed too.
    if (places.size() > 1) {
        std::string list;
        for (const std::string& p : places) list += (list.empty() ? "" : ", ") + p;
        why = message(Msg::SetFieldTwice, {name, list});
        return false;
    }
    std::string digits;
    if (!field_digits(*hits.front().field, value, digits, why)) return false;
    // every branch that describes this field with these bits
    for (const Hit& h : hits)
        if (h.field->bits == hits.front().field->bits && h.reg->width == hits.front().reg->width)
            out.places.push_back(h.reg->place);
    out.value = bit_mask(hits.front().reg->width, hits.front().field->bits, digits);
    return true;
}

}  // namespace

bool resolve_field_set(const std::string& spec, const DescriptionScan& scan, FieldSet& out, std::string& why) {
    // Clears what an earlier call left, so after a refusal out holds only the spec, with no places
    // and no value.
    out = FieldSet{spec, {}, {}};
    const std::size_t eq = spec.find('=');
    const std::string left = eq == std::string::npos ? spec : spec.substr(0, eq);
    const std::string value(noblank_view(eq == std::string::npos ? std::string_view() : std::string_view(spec).substr(eq + 1)));
    if (value.empty() || noblank_view(left).empty()) {
        why = message(Msg::SetForm);
        return false;
    }
    Place place;
    // a place's own ':' (ID:N) stands before its '+'
    const std::size_t plus = left.find('+');
    // Searching from the '+' skips an instance's colon: in "10:2+04:Name" the split falls after
    // "04".
    if (const std::size_t colon = left.find(':', plus == std::string::npos ? 0 : plus); colon != std::string::npos) {
        if (!parse_place(noblank_view(std::string_view(left).substr(0, colon)), place)) {
            why = message(Msg::SetForm);
            return false;
        }
        const std::string name(noblank_view(std::string_view(left).substr(colon + 1)));
        // Checked separately so that a missing register is reported as such, not as a missing
        // field.
        const bool known = std::any_of(scan.registers.begin(), scan.registers.end(),
                                       [&](const ScannedRegister& r) { return at_place(r, place); });
        if (!known) {
            why = message(Msg::SetNoRegister, {std::string(noblank_view(std::string_view(left).substr(0, colon)))});
            return false;
        }
        return field_write(name, &place, value, scan, out, why);
    }
    // A name of one to four hex digits, such as "ADD", is taken as a register index and not as a
    // field; putting a place and a colon before it makes it a field name.
    if (!parse_place(noblank_view(left), place)) return field_write(std::string(noblank_view(left)), nullptr, value, scan, out, why);
    for (const ScannedRegister& r : scan.registers)
        if (at_place(r, place)) out.places.push_back(r.place);
    if (out.places.empty()) {
        why = message(Msg::SetNoRegister, {std::string(noblank_view(left))});
        return false;
    }
    // The value is passed on without a check of its form or width.
    out.value = upper_case(value);
    return true;
}
