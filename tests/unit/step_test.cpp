#include "harness.h"

namespace {

const char* kBoard = "MODE INDEX\nINDEXPORT 22\nDATENPORT 23\nINDEX 4E\nBIT 7-0\nINDEX 50/51\nBIT 15-00\n";

const char* kMachine = R"(
[cpu]
generation = 586
[[indexed]]
index_port = 0x22
data_port = 0x23
registers = { "4E" = 0x81, "50" = 0x12, "51" = 0x30 }
)";

}  // namespace

// A set command writes exactly the value typed or nothing at all.
TEST(Editor, SetCommandValues) {
    struct Case {
        const char* cmd;
        int rc;              // -1: the program goes on
        uint32_t r4e, r50, r51;
    };
    const Case cases[] = {
        {"4E=3F", -1, 0x3F, 0x12, 0x30},
        {"4E=0FF", -1, 0xFF, 0x12, 0x30},
        {"4E=1FF", 1, 0x81, 0x12, 0x30},                       // wider than 8 bits
        {"4E=100", 1, 0x81, 0x12, 0x30},
        {"4E=-1", 1, 0x81, 0x12, 0x30},                        // negative
        {"4E=$-1", 1, 0x81, 0x12, 0x30},
        {"4E=%12XXXXXX", 1, 0x81, 0x12, 0x30},                 // a digit that is no bit
        {"4E=%1XXXXXXXX", 1, 0x81, 0x12, 0x30},                // nine digits for eight bits
        {"4E=%$1XX", 1, 0x81, 0x12, 0x30},                     // twelve bits as hex pattern
        {"4E=%X1XX XXXX", -1, 0xC1, 0x12, 0x30},               // a blank is no digit
        {"4E=&XXXXXX1X", -1, 0x83, 0x12, 0x30},
        {"4E=%1X", -1, 0x03, 0x12, 0x30},                      // shorter: bits to its left cleared
        {"4E=%$X0", -1, 0x80, 0x12, 0x30},
        {"50=%XXXXX1XXXXXXXXXX", -1, 0x81, 0x12, 0x34},        // bit 10, not cut to ten characters
        {"50=0000000000001234", -1, 0x81, 0x34, 0x12},
        {"50=10000", 1, 0x81, 0x12, 0x30},
        {"99=1", 10, 0x81, 0x12, 0x30},                        // no index line names it
        {"4E=ZZ", 10, 0x81, 0x12, 0x30},                       // found, but no value to write
    };
    for (const Case& c : cases) {
        Harness h(kMachine);
        EXPECT_EQ(run_command(kBoard, c.cmd), c.rc) << c.cmd;
        EXPECT_EQ(h.sim->indexed[0].regs[0x4E], c.r4e) << c.cmd;
        EXPECT_EQ(h.sim->indexed[0].regs[0x50], c.r50) << c.cmd;
        EXPECT_EQ(h.sim->indexed[0].regs[0x51], c.r51) << c.cmd;
    }
}
