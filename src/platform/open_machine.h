// Chooses the machine of a run: the real one or a simulated PC.
#pragma once

#include <memory>

#include "platform/machine.h"

// REGMILL_MACHINE unset or "hw": the real machine; otherwise a machine file.
std::unique_ptr<Machine> open_machine(MachineError& err);
