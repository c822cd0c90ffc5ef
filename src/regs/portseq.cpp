/*
 * Records the port steps of the OPEN and CLOSE sequences and replays them through setport and
 * getport. start_recording chooses the sequence that record_step then fills, until stop_recording.
 * A step is an AND mask and an OR mask for one port, and a replay reads, merges and writes back as
 * those masks require. All state sits in g_seq.
 */
#include "regs/portseq.h"

#include "fatal/fatal.h"
#include "numbers/numbers.h"
#include "platform/console.h"
#include "regs/parse.h"
#include "regs/portio.h"

namespace {

// The sequences of a run and the one being recorded, if any.
struct Sequences {
    // A step with port_width 0 ends a sequence at replay.
    PortSteps steps[2]{};
    bool defined[2] = {false, false};
    PortSteps* recording = nullptr;
    int16_t recorded = 0;  // steps recorded so far
};
Sequences g_seq;

std::size_t slot(Sequence s) { return s == Sequence::Open ? 0 : 1; }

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

void reset_port_sequences() { g_seq = Sequences{}; }

PortSteps& start_recording(Sequence s) {
    PortSteps& steps = g_seq.steps[slot(s)];
    g_seq.defined[slot(s)] = true;
    // Recording the same sequence again drops its earlier steps.
    steps = PortSteps{};
    g_seq.recording = &steps;
    g_seq.recorded = 0;
    return steps;
}

void stop_recording() { g_seq.recording = nullptr; }

bool recording() { return g_seq.recording != nullptr; }

bool sequence_defined(Sequence s) { return g_seq.defined[slot(s)]; }

void record_step(int32_t port, std::string mask) {
    // Steps 0 to maxport fit; the check stands before the store, so nothing is written past the
    // array. Recording must be on, as the pointer is used unchecked.
    if (g_seq.recorded > maxport) {
        const char* name = g_seq.recording == &g_seq.steps[0] ? "OPEN" : "CLOSE";
        errorexit(Msg::MacroTooManyPorts, {name});
    }
    PortStep& s = (*g_seq.recording)[static_cast<std::size_t>(g_seq.recorded)];
    s.port_address = static_cast<uint16_t>(port & 0xFFFF);
    interpretBitStr(mask, s.portandmask, s.portormask, s.port_width);
    ++g_seq.recorded;
}

void replay_port_sequence(const RegisterReach& reach, Sequence which, uint8_t heading_number) {
    RegisterReach r = reach;
    // Set in a copy, so the caller's reach stays as it was while setport and getport trace these
    // accesses as part of a sequence.
    r.in_sequence = true;
    const PortSteps& recording = g_seq.steps[slot(which)];
    const bool tr = r.trace_sequences;
    if (tr) {
        con().writeln();
        con().writeln(kHeading[heading_number & 3]);
    }
    for (std::size_t i = 0; i <= maxport; ++i) {
        const PortStep& s = recording[i];
        if (s.port_width == 0) {
            if (tr) con().writeln(" Ende");
            return;
        }
        if (tr) step_line(s);
        // No old bit is kept, so the port is written without being read first.
        if (s.portandmask == 0) {
            setport(r, s.port_width, s.port_address, s.portormask, false);
            continue;
        }
        // With AND F0h and OR 05h, a port that reads 3Ch gives 30h here and is written 35h below.
        int32_t v = getport(r, s.port_width, s.port_address) & s.portandmask;
        if (s.portormask == 0 && s.portandmask == full_mask(s.port_width)) return;
        // A data port step right after an index port step sends that index again, so the write
        // back goes to the register the index names.
        if (i > 0 && s.port_address == r.data_io_port && recording[i - 1].port_address == r.index_io_port)
            setport(r, recording[i - 1].port_width, recording[i - 1].port_address, recording[i - 1].portormask, false);
        setport(r, s.port_width, s.port_address, v | s.portormask, false);
    }
}
