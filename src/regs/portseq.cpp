#include "regs/portseq.h"

#include "numbers/numbers.h"
#include "platform/console.h"
#include "regs/portio.h"
#include "state/state.h"

namespace {

// The heading of each sequence, by SequenceAt. CloseAfterWrite's reads
// " <<CLOSE " where " >>CLOSE " would match OpenBeforeWrite's: that odd text
// is the system's own, kept byte for byte.
const char* const kHeading[4] = {" <<OPEN ", " <<CLOSE ", " >>OPEN ", " <<CLOSE "};

int32_t full_mask(uint8_t width) {
    return width == 8 ? 0xFF : width == 16 ? 0xFFFF : static_cast<int32_t>(0xFFFFFFFF);
}

void step_line(const PortStep& s) {
    Console& c = con();
    c.write(Hexword(s.port_address));
    c.write_num(s.port_width, 2);
    c.write("-Bit  $$OR:= ");
    c.write(Hexlong(s.portormask));
    c.write(" AND:= ");
    c.writeln(Hexlong(s.portandmask));
}

}  // namespace

void replay_port_sequence(PortSteps& recording, uint8_t heading_number) {
    g.replaying_sequence = true;
    const bool tr = g.debugP && !g.skip;
    if (tr) {
        con().writeln();
        con().writeln(kHeading[heading_number & 3]);
    }
    for (std::size_t i = 0; i <= maxport; ++i) {
        const PortStep& s = recording[i];
        if (s.port_width == 0) {
            if (tr) con().writeln(" Ende");
            g.replaying_sequence = false;
            return;
        }
        if (tr) step_line(s);
        if (s.portandmask == 0) {
            setport(s.port_width, s.port_address, s.portormask, false);
            continue;
        }
        int32_t v = getport(s.port_width, s.port_address) & s.portandmask;
        if (s.portormask == 0 && s.portandmask == full_mask(s.port_width)) {
            g.replaying_sequence = false;
            return;
        }
        if (i > 0 && s.port_address == g.data_io_port && recording[i - 1].port_address == g.index_io_port)
            setport(recording[i - 1].port_width, recording[i - 1].port_address, recording[i - 1].portormask, false);
        setport(s.port_width, s.port_address, v | s.portormask, false);
    }
    g.replaying_sequence = false;
}
