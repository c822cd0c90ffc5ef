#include "regs/iostmt.h"

#include "numbers/numbers.h"
#include "fatal/fatal.h"
#include "platform/console.h"
#include "regs/access.h"
#include "regs/mask.h"
#include "regs/parse.h"
#include "state/state.h"

namespace {

void record_step(int32_t reg_index, std::string mask) {
    if (g.recorded_steps > maxport) {
        const char* name = g.recording == &g.open_sequence ? "OPEN" : "CLOSE";
        errorexit(Msg::MacroTooManyPorts, {name});
    }
    PortStep& s = (*g.recording)[static_cast<std::size_t>(g.recorded_steps)];
    s.port_address = static_cast<uint16_t>(reg_index & 0xFFFF);
    interpretBitStr(mask, s.portandmask, s.portormask, s.port_width);
    ++g.recorded_steps;
}

}  // namespace

int32_t Do_IO(const std::string& b) {
    int32_t result = 0;
    if (b == "0") {
        g.flushmode = true;
        return 0;
    }
    int32_t reg_index = gethex(b);
    const std::string mask = g.rest;
    if (g.recording) {
        record_step(reg_index, mask);
        return 0;
    }
    // inside a CAPABILITY block a statement counts from it, as the index lines do
    reg_index += g.capbase;
    if (mask[0] == '<' || mask[0] == '=') {
        result = GetMaskData(mask, reg_index);
        if (g.debugI) con().writeln("$$IF ..." + mask + " " + ((result & 0xFF) ? "TRUE" : "FALSE"));
    } else {
        each_cpu([&] {
            result = GetMaskData(mask, reg_index);
            setreg(reg_index, result, g.flushmode);
        });
        if (g.debugM) {
            con().write(Hexbyte(static_cast<uint8_t>(reg_index & 0xFF)) + ":=" + mask);
            con().write_right(Hexbyte(static_cast<uint8_t>(result & 0xFF)), 3);
            con().writeln();
        }
    }
    g.flushmode = false;
    return result;
}
