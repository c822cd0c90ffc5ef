// The description file reader: one pass over the file per command, with
// includes read as passes of their own.
#pragma once

#include <string>

#include "STRUNIT/pstring.h"
#include "state/state.h"

class TextFile;

// Opens dat or ends the program; cfgname becomes the name tried first.
void open(TextFile& dat, Str255& cfgname, const std::string& defaultext);
void interpretCFG(Commandtyp c, const Str255& cfgname);
void Writedatname(const std::string& x, TextFile& d);
