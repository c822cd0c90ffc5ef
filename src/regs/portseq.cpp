#include "regs/portseq.h"

#include "numbers/numbers.h"
#include "platform/console.h"
#include "regs/portio.h"

namespace {

// The heading of each sequence, by SequenceAt. CloseAfterWrite's reads
// " <<CLOSE " where " >>CLOSE " would match OpenBeforeWrite's: that odd text
// is the system's own, kept byte for byte.
const char* const kHeading[4] = {" <<OPEN ", " <<CLOSE ", " >>OPEN ", " <<CLOSE "};

int32_t full_mask(uint8_t width) {
    return width == 8 ? 0xFF : width == 16 ? 0xFFFF : static_cast<int32_t>(0xFFFFFFFF);
}

void step_line(const portrec& s) {
    Console& c = con();
    c.write(Hexword(s.portad));
    c.write_num(s.portbr, 2);
    c.write("-Bit  $$OR:= ");
    c.write(Hexlong(s.portormask));
    c.write(" AND:= ");
    c.writeln(Hexlong(s.portandmask));
}

}  // namespace

void Port_sequenz(Portrecarray& xrec, uint8_t wat) {
    g.pseq = true;
    const bool tr = g.debugP && !g.skip;
    if (tr) {
        con().writeln();
        con().writeln(kHeading[wat & 3]);
    }
    for (std::size_t i = 0; i <= maxport; ++i) {
        const portrec& s = xrec[i];
        if (s.portbr == 0) {
            if (tr) con().writeln(" Ende");
            g.pseq = false;
            return;
        }
        if (tr) step_line(s);
        if (s.portandmask == 0) {
            setport(s.portbr, s.portad, s.portormask, false);
            continue;
        }
        int32_t v = getport(s.portbr, s.portad) & s.portandmask;
        if (s.portormask == 0 && s.portandmask == full_mask(s.portbr)) {
            g.pseq = false;
            return;
        }
        if (i > 0 && s.portad == g.datreg && xrec[i - 1].portad == g.indexreg)
            setport(xrec[i - 1].portbr, xrec[i - 1].portad, xrec[i - 1].portormask, false);
        setport(s.portbr, s.portad, v | s.portormask, false);
    }
    g.pseq = false;
}
