// Number formatting and reading: hexadecimal and bit-digit writers, the
// decimal/hex number reader with its own short fatal exit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/pstring.h"
#include "messages/messages.h"

std::string upper_case(std::string x);
// upper_case in place; inline, as every line's keyword is folded
inline void upcase(std::string& x) {
    for (char& c : x)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}
// Whether x, folded as upcase folds it, is upper: without a copy.
inline bool equals_upcased(std::string_view x, std::string_view upper) {
    if (x.size() != upper.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if ((x[i] >= 'a' && x[i] <= 'z' ? x[i] - 'a' + 'A' : x[i]) != upper[i]) return false;
    return true;
}

// A hexadecimal digit's value, 16 or more for any other character; inline, as
// the number readers call it for every digit
inline int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 99;
}

std::string Hexbyte(uint8_t x);
std::string Hexword(uint16_t x);
std::string Hexlong(int32_t x);
std::string wbin(uint8_t p);
std::string wbinx(int32_t p, uint8_t l);
int32_t str_to_int(const std::string& s);
[[noreturn]] void utility_errorexit(Msg id, std::initializer_list<std::string_view> args);

// Digits in a buffer of their own, for the report lines written field by
// field without a string made for each.
struct Digits {
    char d[32];
    std::size_t n = 0;
    std::string_view view() const { return {d, n}; }
};
std::string hexl(int32_t x);
Digits hexl_digits(int32_t x);
Digits hex_fixed(uint32_t x, int digits);  // the last digits (at most 8) hex digits of x, upper case
std::string Hexn(int32_t x);
std::string whex(int32_t x, uint8_t b);
Digits wbin_digits(int32_t bmask, int32_t p, uint8_t len);
int32_t bit_digits_to_int(std::string_view x);

// The number syntax shared by str_to_int and str_to_number: optional blanks, sign,
// decimal digits or '$' and hex digits. Returns false when malformed.
bool parse_pascal_number(std::string_view s, int32_t& value);
