/*
 * Checks processor-level helpers on simulated machines: CR0 rebuilt for a cache setting, the steps
 * around a flush, CPU type, virtual mode and accepted cache sizes. The helpers act on the machine
 * the latest Harness installed, so a test prepares that machine first and then looks at its CR0 or
 * trace.
 */
#include "harness.h"

#include "x86/flatmem.h"

TEST(ProcessorState, SetCacheBuildsCr0FromTheKeptBits) {
    struct Case { uint32_t cr0; bool cd, nw; uint32_t written; };
    // CD is bit 30 and NW bit 29. Both are replaced, not added to: 60000011h with both off becomes
    // 00000011h.
    const Case cases[] = {
        {0x00000011, true, false, 0x40000011},
        {0x60000011, false, false, 0x00000011},
        {0x80E00011, false, true, 0x20800011},  // bits 21, 22 and 24-31 go, bit 23 stays
    };
    for (const Case& c : cases) {
        Harness h("[cpu]\ngeneration = 486\n");
        h.sim->cr0 = c.cr0;
        set_cache(cache_change(c.cd, c.nw), false);
        EXPECT_EQ(h.sim->cr0, c.written) << std::hex << c.cr0;
    }
}

TEST(ProcessorState, SetCacheWithFlushReadsLowMemoryAroundTheWrite) {
    Harness h("[cpu]\ngeneration = 486\ncr0 = 0x10\n");
    set_cache(cache_change(true, true), true);
    // Each popf restores IF=0 because the outer cli came first, so interrupts stay off across the
    // CR0 write until the closing sti.
    EXPECT_EQ(h.trace(),
              "cr0 read 00000010\ncli\n"
              "cli\nmem16 00000000-0008FFFF\nwbinvd\npopf IF=0\n"
              "cr0 write 60000010\n"
              "cli\nmem16 00000000-0008FFFF\nwbinvd\npopf IF=0\n"
              "sti\n");
}

TEST(ProcessorState, CpuTypeByGeneration) {
    struct Case { const char* machine; uint8_t type; };
    const Case cases[] = {
        {"[cpu]\ngeneration = 86\n", 0}, {"[cpu]\ngeneration = 286\n", 2}, {"[cpu]\ngeneration = 386\n", 3},
        {"[cpu]\ngeneration = 486\n", 4}, {"[cpu]\ngeneration = 586\n", 4},
        {"[cpu]\ngeneration = 586\nvirtual = true\n", 3},
    };
    for (const Case& c : cases) {
        Harness h(c.machine);
        h.sim->cr0 = 0x10;
        EXPECT_EQ(cpu_generation(), c.type) << c.machine;
        // CR0 exists only from the 386 on, so types 0 and 2 are left out.
        if (!h.sim->virtual_mode && c.type > 2) {
            EXPECT_EQ(h.sim->cr0, 0x10u);  // put back
        }
    }
}

TEST(ProcessorState, VirtualModeFromTheMachineStatusWord) {
    Harness real("[cpu]\ngeneration = 386\n");
    EXPECT_FALSE(in_virtual_mode());
    // Installs its machine over the first one, so the real-mode check has to come before it.
    Harness v86("[cpu]\ngeneration = 386\nvirtual = true\n");
    EXPECT_TRUE(in_virtual_mode());
}

// A cache size is taken only when its flush reads at least one 64 KB block
// and the flat read from 1 MB up ends below 4 GB.
TEST(FlushSize, OnlySizesWhoseFlushFits) {
    struct Case { const char* s; int code; };
    // The flush reads one 64 KB block per 32 KB of cache, rounded down: 31 gives none, and 2096672
    // gives 65521, one block past 4 GB.
    const Case cases[] = {
        {"32", -1}, {"512", -1}, {"2096671", -1},           // 65520 blocks end at FFFFFFFFh
        {"31", 3}, {"0", 3}, {"-512", 3}, {"2096672", 3}, {"2147483647", 3}, {"x", 3},
    };
    for (const Case& c : cases) {
        Harness h;
        EXPECT_EQ(exit_code([&] { Cachesize_kb(c.s); }), c.code) << c.s;
        if (c.code == 3) {
            EXPECT_EQ(h.output(), std::string("Fehler in Zahl:") + c.s + "\n") << c.s;
        }
    }
}
