// A MACRO or LET line: stores its entry, records the OPEN and CLOSE port
// sequences, and runs the macro the command asks for.
#pragma once

#include <string>
#include <string_view>

#include "macro/macroexec.h"
#include "state/types.h"

class TextFile;

// The line's value s, continued on the lines of file while it ends in '\'.
// True when it defined wanted, the macro the command asks for, and ran it.
bool store_macro(MacroRun& run, TextFile& file, std::string s, MacroKind m, std::string_view wanted);
