#include "regs/parse.h"

#include "STRUNIT/strunit.h"
#include "UTILITY/utility.h"
#include "fatal/fatal.h"
#include "state/state.h"

namespace {

// A number of the common form, all digits of the base, short enough that it
// cannot overflow: its value, with nothing left after it.
bool plain_number(std::string_view s, int base, int32_t& v) {
    if (s.empty() || s.size() > (base == 16 ? 8u : 9u)) return false;
    uint32_t u = 0;
    for (char c : s) {
        const int d = hex_digit_value(c);
        if (d >= base) return false;
        u = u * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
    }
    v = static_cast<int32_t>(u);
    g.rest.clear();
    return true;
}

}  // namespace

int32_t Str2Zahl(std::string_view text) {
    int32_t v = 0;
    if (plain_number(text, 10, v)) return v;
    const char last = text.empty() ? '\0' : text.back();
    if ((last == 'H' || last == 'h') && plain_number(text.substr(0, text.size() - 1), 16, v)) return v;
    std::string x(text);
    if ((lastchar(x) == 'H' || lastchar(x) == 'h')) {
        x.pop_back();
        x.insert(0, 1, '$');
    }
    std::size_t colon = x.find(':');
    if (colon != std::string::npos) {
        g.rest = std::string_view(x).substr(colon + 1);
        x.resize(colon);
    } else {
        g.rest = "";
    }
    noblank(x);
    if (lastchar(x) == 'H') x.pop_back();
    if (!parse_pascal_number(x, v)) errorexit(x + " ####: Fehler bei Zahleingabe", 1);
    return v;
}

int32_t gethex(std::string_view text) {
    int32_t v = 0;
    if (plain_number(text, 16, v)) return v;
    std::string x(text);
    noblank(x);
    if (firstchar(x) == '$') x.erase(0, 1);
    if (lastchar(x) != 'H' && lastchar(x) != 'h') x.push_back('H');
    return Str2Zahl(x);
}

void bad_bit_number() { errorexit("Fehler in: " + std::string(g.zeile), 7); }

std::string hex_pattern_bits(const std::string& digits) {
    std::string bin;
    for (char c : digits) {
        if (c == 'X' || c == 'x') bin += "XXXX";
        else if (const int d = hex_digit_value(c); d < 16) bin += wbinx(d, 4);
        else bin += wbinx(Str2Zahl(std::string("$") + c), 4);  // a bad digit: the error of Str2Zahl
    }
    return bin;
}

void interpretBitStr(std::string& mask, int32_t& andmask, int32_t& ormask, uint8_t& breite) {
    noblank(mask);
    uint32_t a = 0, o = 0;
    if (firstchar(mask) == '%') mask.erase(0, 1);
    if (firstchar(mask) == '$') {
        std::string bin = hex_pattern_bits(mask.substr(1));
        if (bin.size() > 33) bin.resize(33);
        mask = bin;
    }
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
    andmask = static_cast<int32_t>(a);
    ormask = static_cast<int32_t>(o);
    breite = mask.size() > 16 ? 32 : mask.size() > 8 ? 16 : 8;
}
