// Numbers and bit masks as text: decimal/hex numbers with a ':' tail, bit masks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

int32_t Str2Zahl(std::string_view text);
int32_t gethex(std::string_view text);
[[noreturn]] void bad_bit_number();
// Sets bit b of x; a bit number above 31 ends the program. Inline, as every
// bit of every field selector is set here.
inline void setbit(int32_t& x, uint8_t b) {
    if (b > 31) bad_bit_number();
    x = static_cast<int32_t>(static_cast<uint32_t>(x) | (1u << b));
}
// Bit digits of a hexadecimal pattern: X stands for XXXX, a digit for its four bits.
std::string hex_pattern_bits(const std::string& digits);
void interpretBitStr(std::string& mask, int32_t& andmask, int32_t& ormask, uint8_t& breite);
