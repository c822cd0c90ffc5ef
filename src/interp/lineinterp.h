// The line interpreter: splits a description-file line and acts on its keyword.
#pragma once

#include <string>
#include <string_view>

#include "STRUNIT/pstring.h"

// A line as the interpreter reads it: keyword (as written, the interpreter
// compares it upper-cased), value and comment, views into the line.
struct SplitLine {
    std::string_view keyword, value, comment;
};
SplitLine split_statement(std::string_view zeile);

void InterpretZeile(Str255& includedat);
