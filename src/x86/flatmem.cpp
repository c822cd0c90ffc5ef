/*
 * Opens memory above 1 MB to real-mode code and flushes the cache by reading memory, and also
 * switches the A20 gate and the cache bits of CR0. setbig leads the way up: it makes sure of a
 * flat segment, which needs the A20 gate opened through the keyboard controller and a descriptor
 * table loaded, and then records the choice in g_flush. Bigload looks there for which range to
 * read. Steps that must not be interrupted run with interrupts off.
 */
#include "x86/flatmem.h"

#include <cstring>

#include "x86/i8042.h"
#include "numbers/numbers.h"
#include "fatal/fatal.h"
#include "grammar/grammar.h"
#include "platform/machine.h"

namespace {

FlushSetting g_flush;

// A segment descriptor as the GDT holds it.
struct SegmentDescriptor {
    // The fields stand in the order of the descriptor's eight bytes, with limit and base split as
    // the processor expects them.
    uint16_t limit = 0;
    uint16_t lo_addr = 0;
    uint8_t hi_addr = 0;
    uint8_t access = 0;
    uint8_t limit_high_type = 0;
    uint8_t up_addr = 0;
};

const SegmentDescriptor null_descriptor{};
// The limit is FFFFFh, from FFFFh and the low nibble of CFh. The top bit of CFh makes it count 4
// KB pages, so it spans 4 GB from base 0.
const SegmentDescriptor flat_descriptor{0xFFFF, 0x0000, 0x00, 0x92, 0xCF, 0x00};

// Where the program's own descriptor table lies: data segment 1000h, offset 200h.
constexpr uint32_t kGdt0Pointer = 0x10000200;

uint32_t segment_offset(int32_t address_in) {
    const uint32_t u = static_cast<uint32_t>(address_in);
    // 12345h becomes 1234:0005. The segment has room only for addresses up to FFFFFh, which
    // flat_segment_set_up checks first.
    return ((u >> 4) << 16) | (u & 0x0F);
}

void put_descriptor(uint8_t* p, const SegmentDescriptor& d) {
    p[0] = static_cast<uint8_t>(d.limit);
    p[1] = static_cast<uint8_t>(d.limit >> 8);
    p[2] = static_cast<uint8_t>(d.lo_addr);
    p[3] = static_cast<uint8_t>(d.lo_addr >> 8);
    p[4] = d.hi_addr;
    p[5] = d.access;
    p[6] = d.limit_high_type;
    p[7] = d.up_addr;
}

// Loads the program's own GDT, a null and a flat data descriptor, and
// goes to protected mode and back with its 4 GB limit.
void set_protect() {
    // Nothing here turns interrupts on again; the popf in set_up_flat_segment does.
    mach().cli();
    uint8_t table[16];
    put_descriptor(table, null_descriptor);
    put_descriptor(table + 8, flat_descriptor);
    legacy().lgdt(Gdtr{0x18, static_cast<uint32_t>(physical_address(kGdt0Pointer))}, table, sizeof table);
    legacy().enter_flat();
}

void port92_bit1(bool on) {
    uint32_t p = mach().port_in(8, 0x92);
    // The other bits go back as read, because bit 0 of this port resets the PC.
    p = on ? (p | 0x02) : (p & 0xFD);
    mach().port_out(8, 0x92, p);
}

}  // namespace

// 10000200h, segment 1000h and offset 200h, gives 10200h.
int32_t physical_address(uint32_t address_in) { return static_cast<int32_t>((address_in >> 16) * 16 + (address_in & 0xFFFF)); }

const FlushSetting& flush_setting() { return g_flush; }

void reset_flush_setting() { g_flush = FlushSetting{}; }

void Bigload(int32_t block_count) {
    uint32_t flags = mach().pushf_cli();
    if (g_flush.above_1mb) {
        const uint32_t from = static_cast<uint32_t>(kFlushStart);
        legacy().read_mem(32, from, from + static_cast<uint32_t>(block_count) * 65536u - 1);
    } else {
        // Ten blocks read 0 to 9FFFFh. For zero blocks the end would wrap to FFFFFFFFh, hence the
        // test below.
        const uint32_t blocks = static_cast<uint32_t>(block_count) & 0xFFFF;
        if (blocks) legacy().read_mem(16, 0, blocks * 65536u - 1);
    }
    mach().popf(flags);
}

int32_t Cachesize_kb(const std::string& s) {
    const int32_t kb = str_to_int(s);
    // Bigload works out its end address in 32 bits without a check, so a size that does not fit
    // has to be refused here.
    if (!cache_size_fits(kb, kFlushStart)) utility_errorexit(Msg::NumberError, {s});
    return kb;
}

void setbig(uint16_t b) {
    if (in_virtual_mode() && !legacy().flat_native())
        errorexit(Msg::BigloadInVirtualMode);
    if (!flat_segment_set_up()) set_up_flat_segment();
    // Set last, so that Bigload goes above 1 MB only once the segment has been dealt with.
    g_flush = {b, true};
}

bool flat_segment_set_up() {
    if (legacy().flat_native()) return true;
    const Gdtr r = legacy().sgdt();
    const int32_t gdt_address = static_cast<int32_t>(r.base);
    if (gdt_address < 0 || gdt_address > 0xFFFFF) return false;  // the GDT in use lies out of reach
    // entry 1, byte 6: limit bits 16-19 in the low nibble
    const uint32_t gdt = static_cast<uint32_t>(physical_address(segment_offset(gdt_address)));
    const uint8_t limit_high = legacy().peek(gdt + 8 + 6);
    // The flat descriptor has CFh in this byte and passes; the null descriptor has 0 and does not.
    return (limit_high & 0x0F) == 0x0F;
}

void set_up_flat_segment() {
    if (legacy().flat_native()) return;
    uint32_t flags = mach().pushf_cli();
    // With the gate closed, address bit 20 is held at 0 and 1 MB falls back onto address 0,
    // whatever the segment's limit.
    set_a20(true);
    set_protect();
    mach().popf(flags);
}

// The controller waits turn interrupts off and leave them off, so the caller has to save and
// restore the flags.
void set_a20(bool a20on) {
    const uint8_t iport = I8042cmd(0xD0);
    if (ps2()) {
        port92_bit1(a20on);
        O8042cmd(0xD1, a20on ? static_cast<uint8_t>(iport | 0x02) : static_cast<uint8_t>(iport & 0xFD));
    } else {
        // The two values differ only in bit 1, the gate. Bit 0 stays set in both, since clearing
        // it resets the processor.
        O8042cmd(0xD1, a20on ? 0xDF : 0xDD);
    }
    port92_bit1(a20on);  // and through port 92h, which most PCs have
    // the settling wait of the gate: 10000 rounds of nothing
    for (int i = 0; i < 10000; ++i) asm volatile("" ::: "memory");
    // The byte read is not needed; the call returns after the controller has worked through the
    // command before it.
    I8042cmd(0xD0);
}

bool ps2() { return legacy().peek(0xFFFFE) == 0xF8; }

int32_t Get_CR0() { return static_cast<int32_t>(mach().read_cr0()); }

// Bit 0 is protection enable. Real-mode code that finds it set is running in virtual 8086 mode.
bool in_virtual_mode() { return (legacy().smsw() & 1) != 0; }

Cr0Change cache_change(bool cd, bool nw) {
    const uint32_t mask = (cd ? 0x40000000u : 0u) | (nw ? 0x20000000u : 0u);
    const uint32_t v = mach().read_cr0();
    // With CR0 at 60000010h, cd true and nw false, the new value is 40000010h.
    return {v, (v & 0x009FFFFFu) | mask};
}

void set_cache(const Cr0Change& change, bool flush) {
    mach().cli();
    // Flushed before the write and again after it, because setting cache-disable does not empty
    // the cache and old lines could still be hit.
    if (flush) xinvld();
    mach().write_cr0(change.new_value);
    if (flush) xinvld();
    mach().sti();
}

void xinvld() {
    uint32_t flags = mach().pushf_cli();
    legacy().read_mem(16, 0, 0x8FFFF);
    legacy().wbinvd();
    mach().popf(flags);
}

uint8_t cpu_generation() {
    // An 8086 always reads the top four flag bits as ones; a 286 in real mode keeps bits 12 to 14
    // at zero.
    if (legacy().flags_roundtrip(0) >= 0x8000) return 0;
    if ((legacy().flags_roundtrip(0x7000) & 0x7000) == 0) return 2;
    // Writing CR0 is privileged in virtual mode, so the test below is skipped and a later
    // processor also counts as 3.
    if (in_virtual_mode()) return 3;
    uint32_t first = mach().read_cr0();
    mach().cli();
    // Bit 18, alignment mask, can be changed from the 486 on. The first value is put back before
    // interrupts return.
    mach().write_cr0(first ^ 0x40000u);
    uint32_t second = mach().read_cr0();
    uint8_t r = second != first ? 4 : 3;
    mach().write_cr0(first);
    mach().sti();
    return r;
}
