// text/: strings of fixed capacity (pstring.h) and the language's string operations.
//
// String operations of the description language: trimming, token cutting,
// list entries. Strings are at most 255 bytes; positions count from 1.
#pragma once

#include <bitset>
#include <string>
#include <string_view>

using charset = std::bitset<256>;

inline bool inset(const charset& cs, char c) { return cs.test(static_cast<unsigned char>(c)); }
charset make_charset(const char* chars);
// What begins a switch; decimal and hexadecimal digits.
inline const charset kSwitchStarts = make_charset(",-/");
inline const charset kDecimalDigits = make_charset("0123456789");
inline const charset kHexDigits = make_charset("0123456789ABCDEFabcdef");

enum ReplaceMode { AT_FRONT, AT_END, ALL, FIRST, FROM_START };
using ReplaceModes = std::bitset<5>;
ReplaceModes make_replace_modes(std::initializer_list<ReplaceMode> modes);

// Start position for ReplaceText with FROM_START; extract sets it. Kept here,
// not in the shared state: the state sits above the string unit (it is
// made of the unit's strings and sets), and the unit stays free of it.
extern unsigned char replace_start;

void ReplaceText(const std::string& removed, std::string& edited, const std::string& replacement,
               ReplaceModes modes);
std::string extract(std::string& x, unsigned char p, const charset& separators);
std::string getlistentry(const std::string& list_text, const charset& t, int n);
void noblank(std::string& x);
// noblank on a view of the text
inline std::string_view noblank_view(std::string_view x) {
    std::size_t b = 0;
    while (b < x.size() && (x[b] == ' ' || x[b] == '\t' || x[b] == '=')) ++b;
    x.remove_prefix(b);
    while (!x.empty() && x.back() == ' ') x.remove_suffix(1);
    while (!x.empty() && x.back() == '\t') x.remove_suffix(1);
    return x;
}
void addchar(std::string& x, char c);
// Edit distance with transpositions; the nearest of the names to a
// misspelt word (at most two edits away), or empty.
int edit_distance(std::string_view a, std::string_view b);
std::string_view nearest_name(std::string_view word, std::initializer_list<std::string_view> names);
inline char firstchar(const std::string& s) { return s.empty() ? '\0' : s.front(); }
inline char lastchar(const std::string& s) { return s.empty() ? '\0' : s.back(); }
