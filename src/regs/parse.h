// Numbers and bit masks as text: decimal/hex numbers with a ':' tail, bit masks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/pstring.h"

int32_t str_to_number(std::string_view text);
// The number error of a run: failed is the number as it was read.
[[noreturn]] void number_error(const std::string& failed);
int32_t gethex(std::string_view text);
// What followed the ':' of the last number str_to_number or gethex read.
const Str255& number_rest();
// The end of a run on a bit number above 31 in that line.
[[noreturn]] void bad_bit_number(std::string_view line);
// Bit digits of a hexadecimal pattern (X stands for XXXX); a bad digit ends the run.
std::string hex_pattern_bits(const std::string& digits);
void interpretBitStr(std::string& mask, int32_t& andmask, int32_t& ormask, uint8_t& access_width);
