/*
 * Feeds single "register:mask" statements to Do_IO and checks the result, the simulated register,
 * the debug lines and the port trace. In a mask X keeps a bit and 0 or 1 sets it; == and <>
 * compare and give 1 or 0, while a plain mask writes and gives the value written. Ports, mode and
 * debug switches come from the global g, which must be filled before a statement runs.
 */
#include "harness.h"

#include "interp/condition.h"
#include "regs/access.h"
#include "regs/iostmt.h"
#include "regs/mask.h"
#include "regs/portseq.h"

namespace {

// A statement as a macro of the pass runs it.
int32_t io(const std::string& statement) {
    // A flush request made by one call is still in force for the next, so state has to outlive the
    // run that made it.
    MacroRun run = macro_run_in_force();
    const int32_t r = Do_IO(run.io, statement);
    end_macro_run(run);
    return r;
}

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
    EXPECT_EQ(io("53:XXXX1XXX"), 0x08);
    EXPECT_EQ(reg53(), 0x08u);
    EXPECT_EQ(io("53:==XXXX1XXX"), 1);
    EXPECT_EQ(io("53:<>XXXX1XXX"), 0);
    // Clearing bit 3 of 0x08 gives 0, which the debug line below reports as FALSE.
    EXPECT_EQ(io("53:=XXXX0XXX"), 0x00);  // a single '=' computes but writes nothing
    EXPECT_EQ(reg53(), 0x08u);
    EXPECT_EQ(h.output(), "53:=XXXX1XXX 08\n$$IF ...==XXXX1XXX TRUE\n$$IF ...<>XXXX1XXX FALSE\n$$IF ...=XXXX0XXX FALSE\n");
}

TEST_F(Io, EmptyMaskClearsTheRegister) {
    // Starts from 0xFF so that the write of 0 shows; without a mask no bit is kept.
    h.sim->indexed[0].regs[0x53] = 0xFF;
    EXPECT_EQ(io("53"), 0);
    EXPECT_EQ(reg53(), 0u);
    h.sim->indexed[0].regs[0x53] = 0xFF;
    EXPECT_EQ(io("53:"), 0);
    EXPECT_EQ(reg53(), 0u);
}

TEST_F(Io, FlushRequestArmsOnlyTheNextWrite) {
    EXPECT_EQ(io("0"), 0);
    io("53:XXXX0XXX");
    io("53:XXXX0XXX");
    io("0");
    io("53:==XXXXXXXX");  // a test drops the request
    io("53:XXXX0XXX");
    const std::string t = h.trace();
    // Equal first and last positions mean one flush at most; the next check fails if there was
    // none, since npos is less than no position.
    EXPECT_EQ(t.find("mem16"), t.rfind("mem16"));
    EXPECT_LT(t.find("mem16"), t.find("out 8 0023"));
}

TEST(IoWide, SixteenBitMaskSetsTheWidth) {
    Harness h("[[indexed]]\nwidth = 16\nregisters = { \"120\" = 0x1230 }\n");
    g.index_io_port = 0x22;
    g.data_io_port = 0x23;
    g.debugM = true;
    // Sixteen mask characters make the access 16 bits wide: 0x1230 with bit 2 set is 0x1234. The
    // debug line shows just the low bytes, 20 and 34.
    EXPECT_EQ(io("120:XXXXXXXXXXXXX1XX"), 0x1234);
    EXPECT_EQ(g.port_width_bits, 16);
    EXPECT_EQ(h.output(), "20:=XXXXXXXXXXXXX1XX 34\n");
    EXPECT_EQ(h.trace(), "cli\nout 16 0022 0120\npause\nin 16 0023 1230\npopf IF=1\n"
                         "cli\nout 16 0022 0120\npause\nout 16 0023 1234\npopf IF=1\n");
}

TEST_F(Io, RecordingTouchesNothing) {
    const PortSteps& steps = start_recording(Sequence::Close);
    EXPECT_EQ(io("22:11000011"), 0);
    EXPECT_EQ(io("23:==XXXX1XXX"), 0);
    // A width of 0 marks the first unused step.
    EXPECT_EQ(steps[2].port_width, 0);  // two steps recorded
    EXPECT_EQ(steps[0].port_address, 0x22);
    EXPECT_EQ(steps[0].portandmask, 0);
    EXPECT_EQ(steps[0].portormask, 0xC3);
    // The X bits form the AND mask and the 1 bits the OR mask; while recording, the == makes no
    // difference to them.
    EXPECT_EQ(steps[1].portandmask, 0xF7);
    EXPECT_EQ(steps[1].portormask, 0x08);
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
        // The register was changed behind the interpreter's back, so a cached read would still
        // hold the previous row's value.
        forget_cached_read();
        RegisterReach r = reach_in_force();
        EXPECT_EQ(GetMaskData(r, c.mask, 0x53), c.result) << c.mask << " on " << c.reg;
        EXPECT_EQ(r.width, 8);
    }
}
