// The program driver: start-up, the argument loop, the one way out.
#pragma once

#include <string>
#include <string_view>

#include "fatal/fatal.h"

void Writestr(bool hili, std::string_view x);
void TestUmleitung(bool& umleitung);
[[noreturn]] void int06();
void myexit();

// Command-line arguments: 0 is the program, 1.. the user's; beyond the count empty.
std::string paramstr(int i);
int paramcount();

int regmill_main(int argc, char** argv);
