// Port I/O of the register layer, with the O/P trace and the N dry run of
// the access in force.
#pragma once

#include <cstdint>

#include "state/register_access.h"

void setport(const RegisterReach& r, uint8_t access_width, int32_t io_address, int32_t io_value, bool flush);
// The index to the index port, then the data to the data port.
void setportindex(const RegisterReach& r, uint8_t access_width, int32_t rindex, int32_t data_value, bool flush);
// The index with 32 bits, then the data with its width at the data port
// plus lane: the bytes of one register of a double word and no others.
void setportlane(const RegisterReach& r, uint8_t access_width, int32_t rindex, uint8_t lane, int32_t data_value, bool flush);
int32_t getport(const RegisterReach& r, uint8_t access_width, int32_t io_address);
