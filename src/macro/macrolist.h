// The macro list: MACRO and LET entries, looked up by name and kind.
#pragma once

#include <string>

#include "state/state.h"

Pmacrorectyp search_macro(const std::string& xname, macrotyp m);
// The entry for a MACRO or LET line's name: the one found, or a new one at
// the end of the list; it takes the kind of the line.
Pmacrorectyp macro_entry(const std::string& name, macrotyp m);
