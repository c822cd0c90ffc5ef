// The macro list: MACRO and LET entries, looked up by name and kind.
#pragma once

#include <string>

#include "state/state.h"

Pmacrorectyp search_macro(const std::string& xname, macrotyp m);
void Store_macro(std::string s, macrotyp m);
