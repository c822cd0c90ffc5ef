// The report line of a bit field, the meanings of its values, and the bit selector.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

int32_t bitmuster(std::string_view text);
void getbits();
void interpret_Bits();
// Writes a meaning text as WriteWert does, every '^' expression replaced by its value.
void write_meaning(std::string_view text, bool highlight);
void WriteWert(std::string_view was, bool highlight);
