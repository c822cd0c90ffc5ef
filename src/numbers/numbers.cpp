#include "numbers/numbers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "text/strops.h"
#include "fatal/fatal.h"
#include "platform/console.h"

namespace {

const char kHexDigitChars[] = "0123456789ABCDEF";

std::string hex_digits(uint32_t x, int digits) { return std::string(hex_fixed(x, digits).view()); }

}  // namespace

Digits hex_fixed(uint32_t x, int digits) {
    Digits r;
    r.n = static_cast<std::size_t>(digits);
    for (int i = digits - 1; i >= 0; --i) {
        r.d[i] = kHexDigitChars[x & 15];
        x >>= 4;
    }
    return r;
}

std::string upper_case(std::string x) {
    upcase(x);
    return x;
}

std::string Hexbyte(uint8_t x) { return hex_digits(x, 2); }
std::string Hexword(uint16_t x) { return hex_digits(x, 4); }
std::string Hexlong(int32_t x) { return hex_digits(static_cast<uint32_t>(x), 8); }

std::string wbin(uint8_t p) {
    std::string r;
    for (int b = 7; b >= 0; --b) r.push_back((p >> b) & 1 ? '1' : '0');
    return r;
}

std::string wbinx(int32_t p, uint8_t l) {
    std::string r(l, '0');
    uint32_t u = static_cast<uint32_t>(p);
    for (int i = 0; i < l; ++i) {
        r[l - 1 - i] = (u & 1) ? '1' : '0';
        u >>= 1;
    }
    return r;
}

bool parse_pascal_number(std::string_view s, int32_t& value) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        neg = s[i] == '-';
        ++i;
    }
    if (i >= s.size()) return false;
    uint64_t v = 0;
    if (s[i] == '$') {
        ++i;
        if (i >= s.size()) return false;
        for (; i < s.size(); ++i) {
            const int d = hex_digit_value(s[i]);
            if (d > 15) return false;
            v = v * 16 + static_cast<uint64_t>(d);
            if (v > 0xFFFFFFFFull) return false;
        }
        uint32_t u = static_cast<uint32_t>(v);
        value = static_cast<int32_t>(neg ? 0u - u : u);
        return true;
    }
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
        if (v > 2147483648ull) return false;
    }
    if (!neg && v > 2147483647ull) return false;
    value = neg ? static_cast<int32_t>(-static_cast<int64_t>(v)) : static_cast<int32_t>(v);
    return true;
}

int32_t str_to_int(const std::string& s) {
    int32_t v = 0;
    if (!parse_pascal_number(s, v)) utility_errorexit(Msg::NumberError, {s});
    return v;
}

void utility_errorexit(Msg id, std::initializer_list<std::string_view> args) {
    const std::string x = message(id, args);
    report_end(x);
    leave_program(exit_code(id));
}

// An index at or above 80000000h is a number of eight digits (MSR C0000080h),
// not a negative one cut to its low byte.
namespace {

// The two hex digits of every byte, so that a number's digits come a byte at a time.
constexpr std::array<char, 512> kHexPairs = [] {
    constexpr std::string_view digits = "0123456789ABCDEF";
    std::array<char, 512> t{};
    for (std::size_t b = 0; b < 256; ++b) {
        t[2 * b] = digits[b >> 4];
        t[2 * b + 1] = digits[b & 15];
    }
    return t;
}();

}  // namespace

Digits hexl_digits(int32_t x) {
    Digits r;
    r.n = static_cast<uint32_t>(x) >= 65536 ? 8 : x >= 256 ? 4 : 2;
    uint32_t v = static_cast<uint32_t>(x);
    for (std::size_t i = r.n; i > 0; i -= 2, v >>= 8) std::memcpy(r.d + i - 2, &kHexPairs[2 * (v & 0xFF)], 2);
    return r;
}

std::string hexl(int32_t x) { return std::string(hexl_digits(x).view()); }

std::string Hexn(int32_t x) {
    std::string r = Hexlong(x);
    std::size_t z = 0;
    while (z + 1 < r.size() && r[z] == '0') ++z;
    return r.substr(z);
}

std::string whex(int32_t x, uint8_t b) {
    const int i = b / 4;
    return hex_digits(static_cast<uint32_t>(x), i >= 8 ? 8 : i);
}

Digits wbin_digits(int32_t bmask, int32_t p, uint8_t len) {
    Digits r;
    const uint32_t pv = static_cast<uint32_t>(p);
    const uint32_t bm = static_cast<uint32_t>(bmask);
    // the selected positions below len from the highest down; above bit 31
    // none. Mostly a run of bits: their digits without a test of every bit
    // of the register.
    const uint32_t in_len = len >= 32 ? bm : bm & ((1u << len) - 1);
    const int low = in_len ? std::countr_zero(in_len) : 0;
    if (const uint32_t run = in_len >> low; (run & (run + 1)) == 0) {
        r.n = static_cast<std::size_t>(std::popcount(run));
        for (std::size_t i = 0; i < r.n; ++i) r.d[i] = static_cast<char>('0' + ((pv >> (low + static_cast<int>(r.n - 1 - i))) & 1));
        return r;
    }
    // without a branch on the bits: fields are few bits of any pattern
    for (int b = std::min<int>(len, 32) - 1; b >= 0; --b) {
        r.d[r.n] = static_cast<char>('0' + ((pv >> b) & 1));
        r.n += (bm >> b) & 1;
    }
    return r;
}

int32_t bit_digits_to_int(std::string_view x) {
    uint32_t v = 0;
    for (char c : x) v = v * 2 + (c == '1' ? 1u : 0u);
    return static_cast<int32_t>(v);
}
