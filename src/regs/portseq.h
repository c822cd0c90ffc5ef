// The OPEN and CLOSE port sequences: recorded from the macros of those
// names, replayed around every register access.
#pragma once

#include <cstdint>

#include "state/register_access.h"
#include "state/types.h"

enum class Sequence : uint8_t { Open, Close };
// A run starts with neither sequence defined.
void reset_port_sequences();
// The macro of that name was stored: its sequence is defined, empty, and
// records the steps of the statements that run until stop_recording().
PortSteps& start_recording(Sequence s);
void stop_recording();
bool recording();
// A statement of the sequence being recorded: its port and mask; the run
// ends after maxport + 1 steps.
void record_step(int32_t port, std::string mask);
bool sequence_defined(Sequence s);

// Where a sequence runs, as replay_port_sequence's heading_number numbers it (tests pass the numbers).
enum SequenceAt : uint8_t { OpenBeforeRead, CloseAfterRead, OpenBeforeWrite, CloseAfterWrite };
void replay_port_sequence(const RegisterReach& r, Sequence s, uint8_t heading_number);
