// Chooses the machine of a run: the real one or a simulated PC.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/machine.h"

// REGMILL_MACHINE unset or "hw": the real machine; otherwise a machine file.
std::unique_ptr<Machine> open_machine(MachineError& err);

// A machine file of the simulated PC, for --check: every problem of it as
// FILE:LINE and text (line 0: the whole file); false when it is not there.
bool check_machine_file(const std::string& path,
                        const std::function<void(const std::string&, int, const std::string&)>& problem);
