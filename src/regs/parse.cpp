#include "regs/parse.h"

#include "STRUNIT/strunit.h"
#include "UTILITY/utility.h"
#include "fatal/fatal.h"
#include "interp/state.h"

int32_t Str2Zahl(std::string x) {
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
    int32_t v = 0;
    if (!parse_pascal_number(x, v)) errorexit(x + " ####: Fehler bei Zahleingabe", 1);
    return v;
}

int32_t gethex(std::string x) {
    noblank(x);
    if (firstchar(x) == '$') x.erase(0, 1);
    if (lastchar(x) != 'H' && lastchar(x) != 'h') x.push_back('H');
    return Str2Zahl(x);
}

void setbit(int32_t& x, uint8_t b) {
    if (b > 31) errorexit("Fehler in: " + g.zeile.str(), 7);
    x = static_cast<int32_t>(static_cast<uint32_t>(x) | (1u << b));
}

std::string hex_pattern_bits(const std::string& digits) {
    std::string bin;
    for (char c : digits) {
        if (c == 'X' || c == 'x') bin += "XXXX";
        else bin += wbinx(Str2Zahl(std::string("$") + c), 4);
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
