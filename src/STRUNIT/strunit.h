// String operations of the description language: trimming, token cutting,
// list entries. Strings are at most 255 bytes; positions count from 1.
#pragma once

#include <bitset>
#include <string>

using charset = std::bitset<256>;

inline bool inset(const charset& cs, char c) { return cs.test(static_cast<unsigned char>(c)); }
charset make_charset(const char* chars);

enum loeschmodi { VORN, HINTEN, ALL, FIRST, AB_START };
using loeschset = std::bitset<5>;
loeschset make_loeschset(std::initializer_list<loeschmodi> modes);

// Start position for Changestr with AB_START; extract sets it.
extern unsigned char strunit_start;

void Changestr(const std::string& loeschstr, std::string& ausstr, const std::string& neustr,
               loeschset modus);
std::string extract(std::string& x, unsigned char p, const charset& trennset);
std::string getlistentry(const std::string& liste, const charset& t, int n);
void noblank(std::string& x);
void addchar(std::string& x, char c);
char firstchar(const std::string& s);
char lastchar(const std::string& s);
