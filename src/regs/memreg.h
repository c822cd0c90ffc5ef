// Memory-mapped registers (MODE MEM): the register index is an offset from
// BASEADR's physical address or from the start of a PCI function's memory BAR.
#pragma once

#include <cstdint>
#include <string_view>

// A BASEADR line in MODE MEM.
void mem_base_line(std::string_view value);
// The physical address of the register at index.
uint64_t mem_address(int32_t index);
// One access of width port_width_bits at the register's address.
int32_t mem_read(int32_t index);
void mem_write(int32_t index, int32_t dat);
