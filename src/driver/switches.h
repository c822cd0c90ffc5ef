// The switches DEBUG, L2 and Q, read from every argument before the first command.
#pragma once

void InitSwitches();
