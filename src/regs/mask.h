// Applying a bit mask to a register, or comparing the register with it.
#pragma once

#include <cstdint>
#include <string>

int32_t GetMaskData(std::string mask, int32_t reg_index);
