// The I/O statements of macros: write, test, flush request, recorded step.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "state/register_access.h"

// What the statements of one macro run reach and trace.
struct Statements {
    RegisterReach reach;  // a statement's mask sets its port width for those after it
    std::span<const int> cpus;  // RDMSR: a write goes to each of these CPUs
    int32_t capbase = 0;  // inside a CAPABILITY block a statement counts from it
    bool trace_tests = false, trace_writes = false;  // debug letters I and M
};

// A run starts with no flush request pending.
void reset_statements();
int32_t Do_IO(Statements& s, const std::string& b);
