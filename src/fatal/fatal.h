// The one way out of the program: every end throws ProgramExit, caught only in
// regmill_main. Sits below every unit that can end the program.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "messages/messages.h"

class TextFile;

// Thrown by every end of the program and caught only in regmill_main.
struct ProgramExit {
    int code;
};

[[noreturn]] void leave_program(int code);
[[noreturn]] void errorexit(const std::string& x, uint16_t n);
// The same end where standard error says it otherwise: the path as typed or
// as found on disk, where the output keeps the upper-cased name.
[[noreturn]] void errorexit(const std::string& x, uint16_t n, const std::string& on_stderr);
// A fatal end with a message of the table: its text, its exit code; and with
// other arguments for standard error.
[[noreturn]] void errorexit(Msg id, std::initializer_list<std::string_view> args = {});
[[noreturn]] void errorexit(Msg id, std::initializer_list<std::string_view> args,
                            std::initializer_list<std::string_view> on_stderr);

// While one lives, the file's line being worked on is named on standard
// error by a fatal end ("FILE:LINE: message"); the innermost one counts.
class SourceScope {
public:
    SourceScope(const TextFile& f, bool command_file);
    ~SourceScope();
    SourceScope(const SourceScope&) = delete;
    SourceScope& operator=(const SourceScope&) = delete;
};

// While one lives (the interactive step), a fatal end comes from the command
// or the keyboard, not from a description-file line: only command files count.
class StepScope {
public:
    StepScope();
    ~StepScope();
    StepScope(const StepScope&) = delete;
    StepScope& operator=(const StepScope&) = delete;
};

// Writes x to standard error: "FILE:LINE: x" when a source line is the
// cause, FILE as found on disk.
void report_error(const std::string& x);
// x on standard output and as report_error has it, once where both are one terminal.
void report_end(const std::string& x);
