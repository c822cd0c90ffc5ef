#include "fatal/fatal.h"

#include <vector>

#include "platform/console.h"
#include "platform/textfile.h"

namespace {

struct Source {
    const TextFile* file;
    bool command_file;
};
// The lines and steps being worked on follow the C++ stack (SourceScope and
// StepScope push and pop them), not the interpreter's state, and the exit
// funnel sits below the state: they stay here, out of `g`.
std::vector<Source> g_sources;  // innermost last
int g_steps = 0;                // interactive steps running

}  // namespace

SourceScope::SourceScope(const TextFile& f, bool command_file) { g_sources.push_back({&f, command_file}); }
SourceScope::~SourceScope() { g_sources.pop_back(); }
StepScope::StepScope() { ++g_steps; }
StepScope::~StepScope() { --g_steps; }

// "FILE:LINE: " of the line being worked on that caused the end; none: empty.
std::string error_place() {
    for (auto it = g_sources.rbegin(); it != g_sources.rend(); ++it) {
        if (g_steps > 0 && !it->command_file) continue;
        const std::string& name = it->file->path();
        return (name.empty() ? std::string("<stdin>") : name) + ":" + std::to_string(it->file->line_number()) + ": ";
    }
    return {};
}

void report_error(const std::string& x) { con().error_line(x, error_place()); }

void report_end(const std::string& x) { con().error_message(x, x, error_place()); }

void leave_program(int code) { throw ProgramExit{code}; }

void errorexit(Msg id, std::initializer_list<std::string_view> args) { errorexit(message(id, args), exit_code(id)); }

void errorexit(Msg id, std::initializer_list<std::string_view> args, std::initializer_list<std::string_view> on_stderr) {
    errorexit(message(id, args), exit_code(id), message(id, on_stderr));
}

void errorexit(const std::string& x, uint16_t n) { errorexit(x, n, x); }

void errorexit(const std::string& x, uint16_t n, const std::string& on_stderr) {
    con().writeln();
    con().error_message(x, on_stderr, error_place());
    con().restore_start_attr();
    leave_program(n);
}
