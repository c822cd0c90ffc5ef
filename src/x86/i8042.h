// The 8042 keyboard controller at ports 60h and 64h, for its output port (A20).
#pragma once

#include <cstdint>

// Each returns whether its wait ran out (and said so).
bool wait_input_ready();
bool wait_output_full();
bool wait_output_clear();
bool wait_command_ready();
void O8042byte(uint8_t b);
uint8_t I8042byte();
void O8042cmd(uint8_t cmd, uint8_t b);
uint8_t I8042cmd(uint8_t cmd);
