// Conditional blocks: *IF, *ELSEIF, *ELSE, *ENDIF with *AND/*OR lists of macros.
#pragma once

#include <string>

#include "macro/macroexec.h"

void InterpretKondition();
// A macro run with the access in force and the pass's settings; the
// statements' port width goes back to the pass after it (end_macro_run).
MacroRun macro_run_in_force();
void end_macro_run(const MacroRun& run);
bool evaluate_condition_list(std::string list_text);
