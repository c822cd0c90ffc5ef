// Register index lines: the change from one register to the next.
#pragma once

void InterpretIndex();
// The interactive step for the register shown before; puts its decision in
// force for the pass. True when the line is handled no further: the command
// is complete, or the pass starts again from the top of the file.
bool step_at_shown_register();
