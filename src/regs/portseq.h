// Replay of the OPEN and CLOSE port sequences around register accesses.
#pragma once

#include <cstdint>

#include "state/state.h"

// Where a sequence runs, as Port_sequenz's wat numbers it (tests pass the numbers).
enum SequenceAt : uint8_t { OpenBeforeRead, CloseAfterRead, OpenBeforeWrite, CloseAfterWrite };
void Port_sequenz(PortSteps& recording, uint8_t wat);
