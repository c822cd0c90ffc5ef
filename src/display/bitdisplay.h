// The bit fields of a pass: a BIT line read and handed to the report with
// the meanings of its value, EXPECT lines checked, and the bit selector.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The bits a selection (7, 6-5, 765) chooses of a register of that width.
int32_t bit_pattern_selector(std::string_view text, uint8_t reg_width);
void getbits();
void interpret_Bits();
// Whether a value pattern's 0, 1 or X at position i fails on the field's
// bit digits: a 0 or 1 must be the digit there, and every one needs a digit.
inline bool pattern_digit_fails(std::string_view field_digits, std::size_t i, char ch) {
    return i >= field_digits.size() || ((ch == '0' || ch == '1') && ch != field_digits[i]);
}
// Writes a meaning text as write_value_text does, every '^' expression replaced by its value.
void write_meaning(std::string_view text, bool highlight);
void write_value_text(std::string_view was, bool highlight);
// An EXPECT line: the field last shown (or the register, before its first
// field) checked against its values, the outcome shown after the meaning and
// each one not met kept for the end of the run.
void expect_line();
