// Replay of the OPEN and CLOSE port sequences around register accesses.
#pragma once

#include <cstdint>

#include "state/types.h"

// Where a sequence runs, as replay_port_sequence's heading_number numbers it (tests pass the numbers).
enum SequenceAt : uint8_t { OpenBeforeRead, CloseAfterRead, OpenBeforeWrite, CloseAfterWrite };
void replay_port_sequence(PortSteps& recording, uint8_t heading_number);
