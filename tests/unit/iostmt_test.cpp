#include "harness.h"

#include "regs/iostmt.h"
#include "regs/mask.h"

namespace {

struct Io : ::testing::Test {
    Harness h;
    void SetUp() override {
        g.index_io_port = 0x22;
        g.data_io_port = 0x23;
        g.reg_mode = Indexmode;
    }
    uint32_t reg53() { return h.sim->indexed[0].regs[0x53]; }
};

}  // namespace

TEST_F(Io, WriteTestAndDebugLines) {
    g.debugM = g.debugI = true;
    EXPECT_EQ(Do_IO("53:XXXX1XXX"), 0x08);
    EXPECT_EQ(reg53(), 0x08u);
    EXPECT_EQ(Do_IO("53:==XXXX1XXX"), 1);
    EXPECT_EQ(Do_IO("53:<>XXXX1XXX"), 0);
    EXPECT_EQ(Do_IO("53:=XXXX0XXX"), 0x00);  // a single '=' computes but writes nothing
    EXPECT_EQ(reg53(), 0x08u);
    EXPECT_EQ(h.output(), "53:=XXXX1XXX 08\n$$IF ...==XXXX1XXX TRUE\n$$IF ...<>XXXX1XXX FALSE\n$$IF ...=XXXX0XXX FALSE\n");
}

TEST_F(Io, EmptyMaskClearsTheRegister) {
    h.sim->indexed[0].regs[0x53] = 0xFF;
    EXPECT_EQ(Do_IO("53"), 0);
    EXPECT_EQ(reg53(), 0u);
    h.sim->indexed[0].regs[0x53] = 0xFF;
    EXPECT_EQ(Do_IO("53:"), 0);
    EXPECT_EQ(reg53(), 0u);
}

TEST_F(Io, FlushRequestArmsOnlyTheNextWrite) {
    EXPECT_EQ(Do_IO("0"), 0);
    Do_IO("53:XXXX0XXX");
    Do_IO("53:XXXX0XXX");
    Do_IO("0");
    Do_IO("53:==XXXXXXXX");  // a test drops the request
    Do_IO("53:XXXX0XXX");
    const std::string t = h.trace();
    EXPECT_EQ(t.find("mem16"), t.rfind("mem16"));
    EXPECT_LT(t.find("mem16"), t.find("out 8 0023"));
}

TEST(IoWide, SixteenBitMaskSetsTheWidth) {
    Harness h("[[indexed]]\nwidth = 16\nregisters = { \"120\" = 0x1230 }\n");
    g.index_io_port = 0x22;
    g.data_io_port = 0x23;
    g.debugM = true;
    EXPECT_EQ(Do_IO("120:XXXXXXXXXXXXX1XX"), 0x1234);
    EXPECT_EQ(g.port_width_bits, 16);
    EXPECT_EQ(h.output(), "20:=XXXXXXXXXXXXX1XX 34\n");
    EXPECT_EQ(h.trace(), "cli\nout 16 0022 0120\npause\nin 16 0023 1230\npopf IF=1\n"
                         "cli\nout 16 0022 0120\npause\nout 16 0023 1234\npopf IF=1\n");
}

TEST_F(Io, RecordingTouchesNothing) {
    g.recording = &g.close_sequence;
    EXPECT_EQ(Do_IO("22:11000011"), 0);
    EXPECT_EQ(Do_IO("23:==XXXX1XXX"), 0);
    EXPECT_EQ(g.recorded_steps, 2);
    EXPECT_EQ(g.close_sequence[0].port_address, 0x22);
    EXPECT_EQ(g.close_sequence[0].portandmask, 0);
    EXPECT_EQ(g.close_sequence[0].portormask, 0xC3);
    EXPECT_EQ(g.close_sequence[1].portandmask, 0xF7);
    EXPECT_EQ(g.close_sequence[1].portormask, 0x08);
    EXPECT_EQ(h.trace(), "");
}

TEST_F(Io, MaskEvaluation) {
    struct Case { uint32_t reg; const char* mask; int32_t result; };
    const Case cases[] = {
        {0x08, "==XXXX1XXX", 1}, {0x00, "==XXXX1XXX", 0}, {0x08, "<>XXXX1XXX", 0}, {0x00, "<>XXXX1XXX", 1},
        {0x00, "XXXX1XXX", 0x08}, {0xF7, "XXXX1XXX", 0xFF}, {0x01, "==1", 1}, {0x81, "==1", 0}, {0x55, "", 0},
        {0x55, "=<XXXXXX", 0x15},  // no comparison: '=' trimmed, '<' skipped
    };
    for (const Case& c : cases) {
        h.sim->indexed[0].regs[0x53] = c.reg;
        g.dirty = true;
        EXPECT_EQ(GetMaskData(c.mask, 0x53), c.result) << c.mask << " on " << c.reg;
        EXPECT_EQ(g.port_width_bits, 8);
    }
}
