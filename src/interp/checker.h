// Checks a description file without touching the hardware: lists what a run
// would silently ignore, cut or misread, and what would end it with an error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "state/register_access.h"

struct Finding {
    std::string file;  // as opened
    int line = 0;      // counted from 1, continuation lines included
    std::string text;
};

// The description file and its includes, every branch of every block.
// A description file that cannot be found gives one finding with no file
// name whose text is the name tried.
std::vector<Finding> check_description(const std::string& cfgname);

// The index lines of the file and its includes in file order, every branch.
// Each with the access in force where it stands: what a set command for
// its first index and byte number reaches.
std::vector<RegisterAccess> scan_index_lines(const std::string& cfgname);
