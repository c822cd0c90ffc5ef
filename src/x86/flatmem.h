// x86/: the PC's legacy parts: flat memory, the A20 gate, CR0, the keyboard controller (i8042.h).
//
// Flat memory for cache flushing, the A20 gate, and processor state:
// CR0, virtual mode, cache-control bits, processor generation.
#pragma once

#include <cstdint>
#include <string>

// The cache flush a run does: the 64 KB blocks it reads, and whether from
// 1 MB up (setbig) or in the first megabyte. A run starts with the reset one.
struct FlushSetting {
    uint16_t blocks = 10;
    bool above_1mb = false;
};
const FlushSetting& flush_setting();
void reset_flush_setting();
void Bigload(int32_t block_count);
// A second-level cache size in KB (decimal) whose flush fits: at least one
// 64 KB block, and the flat read from 1 MB up ends below 4 GB. Anything else
// ends with the number error.
int32_t Cachesize_kb(const std::string& s);
void setbig(uint16_t b);
bool flat_segment_set_up();
void set_up_flat_segment();
void set_a20(bool a20on);
bool ps2();
// Real-mode pointers are segment in the high word, offset in the low word.
int32_t physical_address(uint32_t address_in);

int32_t Get_CR0();
bool in_virtual_mode();
// CR0's cache-disable and not-write-through bits: the change reads CR0, the
// set writes it, so that the caller can journal the change before it is
// made (this unit sits below the journal).
struct Cr0Change {
    uint32_t old_value, new_value;
};
Cr0Change cache_change(bool cd, bool nw);
void set_cache(const Cr0Change& change, bool flush);
void xinvld();
uint8_t cpu_generation();
