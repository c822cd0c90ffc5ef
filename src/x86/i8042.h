// The 8042 keyboard controller at ports 60h and 64h, for its output port (A20).
#pragma once

#include <cstdint>

void wait_input_ready();
void wait_output_full();
void wait_output_clear();
void wait_command_ready();
void O8042byte(uint8_t b);
uint8_t I8042byte();
void O8042cmd(uint8_t cmd, uint8_t b);
uint8_t I8042cmd(uint8_t cmd);
