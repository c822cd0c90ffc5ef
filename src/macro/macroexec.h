// Running macros: statements, nested calls, variables and the cache built-ins.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "regs/iostmt.h"

// What a macro run needs of the pass; io.reach leaves it with the port
// width the statements' masks set.
struct MacroRun {
    Statements io;
    std::string_view args;  // the macro command's variable list, for #1 to #9
    int32_t cachesize = 0;  // second-level cache in KB; 0: not given
    bool quiet = false;     // no register display: no messages of the built-ins
};

void interpret_macro(MacroRun& run, std::string name_wanted, int32_t& condition);
void expand(const MacroRun& run, std::string& statement_text);
