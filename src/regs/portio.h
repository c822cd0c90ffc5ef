// Port I/O of the register layer, with the O/P trace and the N dry run.
#pragma once

#include <cstdint>

void setport(uint8_t access_width, int32_t io_address, int32_t io_value, bool flush);
void setportindex(uint8_t access_width, int32_t rindex, int32_t data_value, bool flush);
// The index with 32 bits, then the data with its width at the data port
// plus lane: the bytes of one register of a double word and no others.
void setportlane(uint8_t access_width, int32_t rindex, uint8_t lane, int32_t data_value, bool flush);
int32_t getport(uint8_t access_width, int32_t io_address);
