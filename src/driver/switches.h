// The switches DEBUG, L2 and Q, read from every argument before the first command.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

struct Switches {
    std::bitset<256> at;  // argument numbers that are switches
    std::string debug_letters;  // of all DEBUG switches; none: no letter is on
    int32_t cachesize = 0;      // of the last L2 switch, in KB; 0: none
    bool quiet = false;         // a Q switch was given
};

// Each L2 switch also sets up the flush of that cache size.
Switches read_switches();
