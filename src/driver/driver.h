// The program driver: start-up, the argument loop, the one way out.
#pragma once

#include <string>

#include "fatal/fatal.h"
#include "platform/machine.h"

void detect_redirection(bool& output_redirected);
[[noreturn]] void int06();
// Writes what the machine has to tell on the console (set as its notice handler).
void machine_notice(Notice kind, const std::string& text);
void myexit();
// A run's start: the shared state and what each unit keeps of a run (the
// macro list, the cache flush setting, the read cache, the port sequences)
// as they are before the first run.
void reset_run_state();

int regmill_main(int argc, char** argv);
