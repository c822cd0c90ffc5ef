// Applying a bit mask to a register, or comparing the register with it.
#pragma once

#include <cstdint>
#include <string>

#include "state/register_access.h"

// The mask's digits give the access its port width (r.width), for this
// access and the statements after it.
int32_t GetMaskData(RegisterReach& r, std::string mask, int32_t reg_index);
