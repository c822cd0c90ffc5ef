// The report line of a bit field, the meanings of its values, and the bit selector.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

int32_t bitmuster(std::string_view text);
void getbits();
void interpret_Bits();
// Replaces every '^' expression of the meaning text wert by its value.
void expand_expressions();
void WriteWert(std::string_view was, bool highlight);
