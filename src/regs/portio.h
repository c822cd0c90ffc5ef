// Port I/O of the register layer, with the O/P trace and the N dry run.
#pragma once

#include <cstdint>

void setport(uint8_t breite, int32_t adr, int32_t wert, bool flush);
void setportindex(uint8_t breite, int32_t rindex, int32_t rdat, bool flush);
// The index with 32 bits, then the data with its width at the data port
// plus lane: the bytes of one register of a double word and no others.
void setportlane(uint8_t breite, int32_t rindex, uint8_t lane, int32_t rdat, bool flush);
int32_t getport(uint8_t breite, int32_t adr);
