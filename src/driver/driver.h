// The program driver: start-up, the argument loop, the one way out.
#pragma once

#include <cstdint>
#include <string>

// Thrown by every end of the program and caught only in regmill_main.
struct ProgramExit {
    int code;
};

[[noreturn]] void leave_program(int code);
[[noreturn]] void errorexit(const std::string& x, uint16_t n);
void Writestr(bool hili, const std::string& x);
void TestUmleitung(bool& umleitung);
[[noreturn]] void int06();
void myexit();

// Command-line arguments: 0 is the program, 1.. the user's; beyond the count empty.
std::string paramstr(int i);
int paramcount();

int regmill_main(int argc, char** argv);
