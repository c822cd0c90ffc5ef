// Replay of the OPEN and CLOSE port sequences around register accesses.
#pragma once

#include <cstdint>

#include "state/state.h"

void Port_sequenz(Portrecarray& xrec, uint8_t wat);
