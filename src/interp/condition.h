// Conditional blocks: *IF, *ELSEIF, *ELSE, *ENDIF with *AND/*OR lists of macros.
#pragma once

#include <string>

void InterpretKondition();
bool evaluate_condition_list(std::string list_text);
