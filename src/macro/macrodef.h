// A MACRO or LET line: stores its entry, records the OPEN and CLOSE port
// sequences, and runs the macro the command asks for.
#pragma once

#include <string>

#include "state/types.h"

void store_macro(std::string s, MacroKind m);
