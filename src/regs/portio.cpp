/*
 * Carries out the port reads and writes of a register access and traces them. Each write keeps one
 * order: trace, forget the kept configuration dwords, flush, then touch the port. The index/data
 * writes stop after the trace when drop_index_writes is set, so a trace may show accesses that
 * reach no port.
 */
#include "regs/portio.h"

#include "x86/flatmem.h"
#include "numbers/numbers.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "regs/modes/modes.h"

namespace {

bool valid_width(uint8_t b) { return b == 8 || b == 16 || b == 32; }

// Steps of an OPEN or CLOSE sequence need trace_sequences as well as trace_ports.
bool trace_on(const RegisterReach& r) { return r.trace_ports && (r.trace_sequences || !r.in_sequence); }

void trace_line(const RegisterReach& r, bool out, uint8_t access_width, int32_t io_address, int32_t io_value) {
    Console& c = con();
    int saved = c.textattr();
    c.textcolor(1);
    c.write(out ? "  >> out " : "  << in  ");
    c.write_num(r.width, 3);
    c.write(" Bit =>");
    c.write_num(access_width, 3);
    c.write(" Bit");
    c.write(' ');
    c.write(Hexlong(io_address));
    c.write(' ');
    c.write(Hexlong(io_value));
    c.writeln();
    c.set_textattr(saved);
}

}  // namespace

void setport(const RegisterReach& r, uint8_t access_width, int32_t io_address, int32_t io_value, bool flush) {
    if (trace_on(r)) trace_line(r, true, access_width, io_address, io_value);
    // a write may change configuration space; choosing an address at CF8h does not
    if (io_address != 0xCF8) forget_config_reads();
    if (flush) Bigload(flush_setting().blocks);
    // A width other than 8, 16 or 32 writes nothing, though the trace and the flush have happened
    // by then.
    if (valid_width(access_width)) mach().port_out(access_width, static_cast<uint16_t>(io_address), static_cast<uint32_t>(io_value));
}

void setportindex(const RegisterReach& r, uint8_t access_width, int32_t rindex, int32_t data_value, bool flush) {
    if (trace_on(r)) {
        trace_line(r, true, access_width, r.index_io_port, rindex);
        trace_line(r, true, access_width, r.data_io_port, data_value);
    }
    // A dropped write changes no hardware, so the kept dwords stay valid and no flush is needed.
    if (r.drop_index_writes) return;
    forget_config_reads();
    if (flush) Bigload(flush_setting().blocks);
    if (!valid_width(access_width)) return;
    mach().port_out(access_width, static_cast<uint16_t>(r.index_io_port), static_cast<uint32_t>(rindex));
    // The index must be out before the data port is touched, as it selects the register the data
    // goes to.
    mach().settle();
    mach().port_out(access_width, static_cast<uint16_t>(r.data_io_port), static_cast<uint32_t>(data_value));
}

void setportlane(const RegisterReach& r, uint8_t access_width, int32_t rindex, uint8_t lane, int32_t data_value, bool flush) {
    // With data port CFCh and lane 2 the data goes to CFEh, the upper half of the dword.
    const int32_t data_port = r.data_io_port + lane;
    if (trace_on(r)) {
        trace_line(r, true, 32, r.index_io_port, rindex);
        trace_line(r, true, access_width, data_port, data_value);
    }
    if (r.drop_index_writes) return;
    forget_config_reads();
    if (flush) Bigload(flush_setting().blocks);
    if (!valid_width(access_width)) return;
    mach().port_out(32, static_cast<uint16_t>(r.index_io_port), static_cast<uint32_t>(rindex));
    mach().settle();
    mach().port_out(access_width, static_cast<uint16_t>(data_port), static_cast<uint32_t>(data_value));
}

int32_t getport(const RegisterReach& r, uint8_t access_width, int32_t io_address) {
    int32_t v = 0;
    if (valid_width(access_width)) v = static_cast<int32_t>(mach().port_in(access_width, static_cast<uint16_t>(io_address)));
    // Traced after the read, since the line shows the value; an unknown width shows 0.
    if (trace_on(r)) trace_line(r, false, access_width, io_address, v);
    return v;
}
