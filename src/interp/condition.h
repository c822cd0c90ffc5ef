// Conditional blocks: *IF, *ELSEIF, *ELSE, *ENDIF with *AND/*OR lists of macros.
#pragma once

#include <string>

void InterpretKondition();
bool Conditionlist(std::string liste);
