// The expression calculator of meaning texts: ^DEZ(...) and ^HEX(...).
#pragma once

#include <cstdint>
#include <string>

#include "state/types.h"

enum NumberBase { decimal, hex, bin };

// Evaluates the expression at position q of x (1-based), removing it from x,
// with x_value for the variable X. result is the error code, 0 when the
// expression was evaluated.
std::string calc(std::string& x, uint8_t q, NumberBase number_base, int32_t x_value, int16_t& result);
// Replaces the first '^' expression of result_text by its value for the field x.
void Calculate(const binstring& x, std::string& result_text);
