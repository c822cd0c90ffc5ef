// Register index lines: the change from one register to the next.
#pragma once

void InterpretIndex();
