// interp/: the description-file interpreter (this reader, the line interpreter) and the checker.
//
// The description file reader: one pass over the file per command, with
// includes read as passes of their own.
#pragma once

#include <string>

#include "text/pstring.h"
#include "state/state.h"

class TextFile;

// Opens dat as a run does: the name written (with defaultext when it has no
// extension), else the same name in the program's directory; cfgname becomes
// the name tried first.
enum class OpenResult { Opened, NotFound, TooDeep };
OpenResult open_file(TextFile& dat, std::string& cfgname, const std::string& defaultext);
// open_file, or the end of the program; typed is the name as the user wrote
// it, for standard error.
void open(TextFile& dat, std::string& cfgname, const std::string& defaultext, const std::string& typed);
void interpretCFG(Commandtyp c, const std::string& cfgname);
void Writedatname(const std::string& x, TextFile& d);
