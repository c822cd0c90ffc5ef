#include "regs/portio.h"

#include "x86/flatmem.h"
#include "numbers/numbers.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "state/state.h"

namespace {

bool valid_width(uint8_t b) { return b == 8 || b == 16 || b == 32; }

bool trace_on() { return g.debugO && !g.skip && (g.debugP || !g.replaying_sequence); }

void trace_line(bool out, uint8_t breite, int32_t adr, int32_t wert) {
    Console& c = con();
    int saved = c.textattr();
    c.textcolor(1);
    c.write(out ? "  >> out " : "  << in  ");
    c.write_num(g.port_width_bits, 3);
    c.write(" Bit =>");
    c.write_num(breite, 3);
    c.write(" Bit");
    c.write(' ');
    c.write(Hexlong(adr));
    c.write(' ');
    c.write(Hexlong(wert));
    c.writeln();
    c.set_textattr(saved);
}

}  // namespace

void setport(uint8_t breite, int32_t adr, int32_t wert, bool flush) {
    if (trace_on()) trace_line(true, breite, adr, wert);
    if (flush) Bigload(g.blocksize);
    if (valid_width(breite)) mach().port_out(breite, static_cast<uint16_t>(adr), static_cast<uint32_t>(wert));
}

void setportindex(uint8_t breite, int32_t rindex, int32_t rdat, bool flush) {
    if (trace_on()) {
        trace_line(true, breite, g.index_io_port, rindex);
        trace_line(true, breite, g.data_io_port, rdat);
    }
    if (g.debugN && !g.skip) return;
    if (flush) Bigload(g.blocksize);
    if (!valid_width(breite)) return;
    mach().port_out(breite, static_cast<uint16_t>(g.index_io_port), static_cast<uint32_t>(rindex));
    mach().settle();
    mach().port_out(breite, static_cast<uint16_t>(g.data_io_port), static_cast<uint32_t>(rdat));
}

void setportlane(uint8_t breite, int32_t rindex, uint8_t lane, int32_t rdat, bool flush) {
    const int32_t data_port = g.data_io_port + lane;
    if (trace_on()) {
        trace_line(true, 32, g.index_io_port, rindex);
        trace_line(true, breite, data_port, rdat);
    }
    if (g.debugN && !g.skip) return;
    if (flush) Bigload(g.blocksize);
    if (!valid_width(breite)) return;
    mach().port_out(32, static_cast<uint16_t>(g.index_io_port), static_cast<uint32_t>(rindex));
    mach().settle();
    mach().port_out(breite, static_cast<uint16_t>(data_port), static_cast<uint32_t>(rdat));
}

int32_t getport(uint8_t breite, int32_t adr) {
    int32_t v = 0;
    if (valid_width(breite)) v = static_cast<int32_t>(mach().port_in(breite, static_cast<uint16_t>(adr)));
    if (trace_on()) trace_line(false, breite, adr, v);
    return v;
}
