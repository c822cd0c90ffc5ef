// The key decoding of the terminal console: bytes from the terminal to PC key codes.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// Decodes terminal key bytes into PC key codes: Enter 13, ESC 27, arrows
// as 0 then 77 (right) or 75 (left), other sequences as 0 then 1.
// Stops before an unfinished sequence unless at_end; returns bytes used.
std::size_t decode_keys(std::string_view in, bool at_end, std::vector<int>& keys);
