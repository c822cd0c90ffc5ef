// The macro list: MACRO and LET entries, looked up by name and kind.
#pragma once

#include <string>

#include "state/types.h"

// A run starts with FLUSH alone in the list.
void reset_macro_list();
PMacroEntry first_macro();
PMacroEntry search_macro(const std::string& name_wanted, MacroKind m);
// The entry for a MACRO or LET line's name: the one found, or a new one at
// the end of the list; it takes the kind of the line.
PMacroEntry macro_entry(const std::string& name, MacroKind m);
