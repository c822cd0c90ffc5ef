// The real Linux machine.
#pragma once

#include <memory>

#include "platform/machine.h"

std::unique_ptr<Machine> open_hw_machine(MachineError& err);
