// Command dispatch: one command, or every command of a command source.
#pragma once

#include <string>

class TextFile;
struct FieldSet;

void run_next_command(TextFile& source_file, const std::string& Cmd);
// A --set write as a set command. Under --pci on several functions one that
// lacks the register is passed over with a line on standard error, and
// g.field_set_missed says so for the end.
void ExecFieldSet(const FieldSet& f);

// The CPUs whose MSRs are used from now on: a number, a list (0-3,8) or,
// unless one is asked for, "all"; each must be one the machine has online
// when it can tell. where names the value in a message; exit 50 otherwise.
void select_cpus(const std::string& value, const std::string& where, bool one);
