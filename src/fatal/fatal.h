// The one way out of the program: every end throws ProgramExit, caught only in
// regmill_main. Sits below every unit that can end the program.
#pragma once

#include <cstdint>
#include <string>

// Thrown by every end of the program and caught only in regmill_main.
struct ProgramExit {
    int code;
};

[[noreturn]] void leave_program(int code);
[[noreturn]] void errorexit(const std::string& x, uint16_t n);
