// The differential test of --check against runs: a description file (with
// A.CFG and B.CFG for includes) is checked, then run on the simulated PC
// with SHOW and with each macro it defines. A run that ends with an error
// caused by a line of a file must be a finding of the checker at that file
// and line; so a file that checks clean runs without such an error.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct Miss {
    std::string command;  // the run that ended
    std::string place;    // FILE:LINE of the line that ended it
    std::string message;  // the run's message
};

// The input cut at lines "%%" into FUZZ.CFG, A.CFG and B.CFG. The first run
// whose error the checker does not report at its line, or none.
std::optional<Miss> differential(std::string_view input);
