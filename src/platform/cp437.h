// Code page 437, the character set of the description files, and UTF-8:
// what the console writes, and what the text files and the journal read and write.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Length of the part of text that is whole UTF-8 characters; multibyte is
// set when one of them has more than one byte.
std::size_t utf8_valid_prefix(std::string_view text, bool& multibyte);
// UTF-8 to CP437 for files that are UTF-8 with multi-byte characters;
// any other text is returned unchanged.
std::string to_cp437_if_utf8(std::string text);
// One CP437 byte as UTF-8.
void cp437_to_utf8(unsigned char c, std::string& out);
