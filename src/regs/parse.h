// Numbers and bit masks as text: decimal/hex numbers with a ':' tail, bit masks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

int32_t Str2Zahl(std::string_view text);
int32_t gethex(const std::string& text);
void setbit(int32_t& x, uint8_t b);
// Bit digits of a hexadecimal pattern: X stands for XXXX, a digit for its four bits.
std::string hex_pattern_bits(const std::string& digits);
void interpretBitStr(std::string& mask, int32_t& andmask, int32_t& ormask, uint8_t& breite);
