// Port I/O of the register layer, with the O/P trace and the N dry run.
#pragma once

#include <cstdint>

void setport(uint8_t breite, int32_t adr, int32_t wert, bool flush);
void setportindex(uint8_t breite, int32_t rindex, int32_t rdat, bool flush);
int32_t getport(uint8_t breite, int32_t adr);
