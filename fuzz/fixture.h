// What the fuzz targets share: a folder in memory whose files are rewritten
// in place for every input, the simulated PC they run on, and the input cut
// into files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class Machine;
class SimMachine;

// The folder (on tmpfs where there is one), made once and removed at exit; ends in '/'.
const std::string& fixture_dir();
// Writes a file of the folder anew (truncated, not replaced); returns its path.
std::string put_file(const std::string& name, std::string_view data);
// The shipped example board (BOARD.CFG, board.toml, bridge.lspci) in the folder.
void put_examples();
// The input cut at lines that are exactly "%%" into n parts (missing ones empty).
std::vector<std::string> split_parts(std::string_view in, std::size_t n);
// Standard input and output to /dev/null: a target neither waits for keys nor writes.
void silence_std_streams();

// The fixture folder as the working directory while an input runs, where
// the description files of the input name each other; and back.
void enter_fixture_dir();
void leave_fixture_dir();

// The simulated PC of the interpreter and key targets, parsed once and put
// back into its start state for every input: two register files (one with
// an unlock register, one 16 bits wide behind entry and exit keys), a PCI
// host bridge and MSRs.
SimMachine& fresh_machine();
// The machine file of that PC (machine.toml in the folder once fresh_machine ran).
std::string_view fuzz_machine_text();

// One command of the interpreter on machine m, as a redirected run without
// keys with the handlers the program sets: its output into out and err, its
// exit code (0 at the normal end). In the caller's working directory.
int run_command(Machine& m, const std::string& cmd, std::string& out, std::string& err);
