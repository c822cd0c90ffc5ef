// The command-line arguments of the run, as the commands and switches see them.
#pragma once

#include <string>
#include <vector>

// Command-line arguments: 0 is the program, 1.. the user's; beyond the count empty.
std::string arg_text(int i);
int arg_count();
// What arg_text reads: regmill_main sets it and takes the options out.
std::vector<std::string>& params();
