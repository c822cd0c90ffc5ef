// interp/: the description-file interpreter (this reader, the line interpreter) and the checker.
//
// The description file reader: one pass over the file per command, with
// includes read as passes of their own; the files are read once per run
// (interp/runfile).
#pragma once

#include <string>

#include "text/pstring.h"
#include "state/types.h"

class TextFile;

// Opens dat as a run does: the name written (with defaultext when it has no
// extension), else the same name in the program's directory; cfgname becomes
// the name tried first.
enum class OpenResult { Opened, NotFound, TooDeep };
OpenResult open_file(TextFile& dat, std::string& cfgname, const std::string& defaultext);
// open_file, or the end of the program; typed is the name as the user wrote
// it, for standard error.
void open(TextFile& dat, std::string& cfgname, const std::string& defaultext, const std::string& typed);
// The parts of open: the name with defaultext where it has none; the end of
// the program for a file not opened; the debug line of an opened file.
std::string with_default_ext(const std::string& name, const std::string& defaultext);
void refuse_open(OpenResult r, const std::string& cfgname, const std::string& defaultext, const std::string& typed);
void trace_open(TextFile& dat);
// A command's start: nothing that the command before left of a pass (its
// access settings, register, open blocks, the step's target) stays.
void start_command();
// One pass over the description file for the command.
void interpretCFG(const Command& c, const std::string& cfgname);
// Reads the description file whole ahead of the run's first pass, where it
// is a file found by its name and within the run's budget (the pass opens
// any other as ever); the passes, and the FOR lines taken before them, read
// that copy.
void read_ahead(const std::string& cfgname);
// The run's copy of a description file, or null.
struct RunFile;
const RunFile* kept_run_file(const std::string& cfgname);
void write_file_name(const std::string& x, TextFile& d);
