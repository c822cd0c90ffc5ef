// The I/O statements of macros: write, test, flush request, recorded step.
#pragma once

#include <cstdint>
#include <string>

int32_t Do_IO(const std::string& b);
