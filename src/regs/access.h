// Register access in the five modes, bracketed by the port sequences.
#pragma once

#include <cstdint>

int32_t getreg(int32_t index);
void setreg(int32_t index, int32_t dat, bool flush);
int32_t getregx();
int32_t byteselect(int32_t x, uint8_t ab, uint8_t breite);
int32_t byteset(int32_t x, int32_t dat, uint8_t ab, uint8_t breite);
void getMSR(int32_t index);
void setMSR(int32_t index);
