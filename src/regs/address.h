// Where a register index of the access in force reaches: one rule for the
// accesses and for the journal that names them.
#pragma once

#include <cstdint>

#include "state/register_access.h"

// index + BASEADR, wrapping at 32 bits as the hardware does.
int32_t at(const RegisterReach& r, int32_t index);
// The address an INDEX32 index reaches: index + BASEADR; on CF8h/CFCh
// under --pci (and for an offset in the function) the configuration
// address of that offset of the function (--pci chooses it, else BASEADR).
int32_t at32(const RegisterReach& r, int32_t index);
