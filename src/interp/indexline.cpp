#include "interp/indexline.h"

#include <algorithm>
#include <string_view>

#include "display/bitdisplay.h"
#include "numbers/numbers.h"
#include "cpulist/cpulist.h"
#include "display/step/step.h"
#include "grammar/keywords.h"
#include "platform/textfile.h"
#include "fatal/fatal.h"
#include "regs/access.h"
#include "regs/modes/modes.h"
#include "report/report.h"
#include "state/state.h"

namespace {

uint64_t g_header_msr = 0;  // the whole MSR the header's value was read from (RDMSR)

uint64_t wider(const ModeRules& mode) { return mode.wider_value ? mode.wider_value() : 0; }

// The index line's register: its parts, byte, whole MSR.
void take_index(std::string_view x) {
    const IndexList l = read_register_index(x);
    for (int i = 0; i < l.count; ++i) g.index[static_cast<std::size_t>(i)] = l.index[i];
    g.line_byte = l.line_byte;
    g.line_whole_msr = l.whole_msr;
    g.index_parts = static_cast<int16_t>(l.count);
}

// The register's value; an MSR register on every chosen CPU, grouped by
// value in the order of the CPUs when they do not all agree. The shown
// value is the first CPU's.
// A set command's write is checked against this read: the display after a
// write reads the register anyway.
void read_value(const ModeRules& mode) {
    g.cpu_groups.clear();
    if (!mode.per_cpu || g.cpus.size() == 1) {
        g.header_value = getregx(reach_in_force(), g.index);
        g_header_msr = wider(mode);
        if (g.readback.pending) read_back(g.header_value, g.reg_width);
        g.readback.pending = false;
        return;
    }
    std::vector<CpuGroup> groups;
    RegisterReach reach = reach_in_force();
    each_cpu(reach, g.cpus, [&](const RegisterReach& r) {
        const int32_t v = getregx(r, g.index);
        const uint64_t msr = wider(mode);
        // a whole MSR's copies agree when all eight bytes do
        auto grp = std::find_if(groups.begin(), groups.end(),
                                [&](const CpuGroup& x) { return g.reg_whole_msr ? x.msr == msr : x.value == v; });
        if (grp == groups.end()) groups.push_back({{r.cpu}, v, msr});
        else grp->cpus.push_back(r.cpu);
    });
    g.header_value = groups.front().value;
    g_header_msr = groups.front().msr;
    if (g.readback.pending)
        for (const CpuGroup& grp : groups) read_back(grp.value, g.reg_width);
    g.readback.pending = false;
    if (groups.size() > 1) g.cpu_groups = std::move(groups);
}


// The value as the header shows it: all sixteen digits of a whole MSR.
std::string value_text(int32_t value, uint64_t msr) {
    return g.reg_whole_msr ? hex_text(msr, 16) : whex(value, g.reg_width);
}

// The header: its index line before the register is read, then its value.
void write_header() {
    ReportWriter& w = report();
    // each byte register of the records carries its whole MSR already
    if (g.reg_whole_msr && !w.shows_whole_msr()) return;
    RegisterShown r;
    r.keyword = g.line_keyword_text;
    r.indexes = g.line_value;
    r.comment = g.line_comment;
    // looked up once for the index line, the read and the header
    const ModeRules& mode = mode_rules(g.reg_mode);
    r.mode = mode.name;
    r.index = g.index.data();
    r.index_parts = g.index_parts;
    if (mode.names_byte) r.msr_byte = g.line_byte;
    r.width = g.reg_width;
    r.whole_msr = g.reg_whole_msr;
    r.brief = g.brief;
    w.register_begin(r);
    read_value(mode);
    const std::string hex = value_text(g.header_value, g_header_msr);
    r.value = static_cast<uint32_t>(g.header_value);
    r.hex = hex;
    if (w.takes_addresses()) r.has_address = absolute_address(reach_in_force(), g.index[0], r.address, r.address_digits);
    // every CPU agrees on the byte shown, not on the rest of the MSR: only one CPU's is whole
    r.has_msr = mode.names_byte && g.cpus.size() == 1;
    r.msr = r.has_msr ? wider(mode) : 0;
    std::vector<CpuValue> groups;
    for (const CpuGroup& grp : g.cpu_groups)
        groups.push_back({cpu_list_text(grp.cpus), static_cast<uint32_t>(grp.value), value_text(grp.value, grp.msr)});
    if (!groups.empty()) r.cpu_values = &groups;
    w.register_value(r);
    // the end of the text names them; --brief's lines do not
    if (!g.cpu_groups.empty() && !g.brief)
        g.cpus_differ.emplace(static_cast<uint32_t>(g.index[0]) + static_cast<uint32_t>(g.base), g.reg_whole_msr ? 8 : g.reg_byte);
}

// PCI configuration space ends at FFFh: a larger index would reach another
// function, or bits of the address that select nothing.
void refuse_beyond_config_space() {
    for (int i = 0; i < g.index_parts && i < 4; ++i)
        if (static_cast<uint32_t>(g.index[static_cast<std::size_t>(i)]) > kPciIndexMax)
            errorexit(Msg::IndexBeyondConfigSpace, {hexl(g.index[static_cast<std::size_t>(i)])});
}

}  // namespace

bool step_at_shown_register() {
    const StepOutcome o = step_at_register();
    switch (o.kind) {
        case StepOutcome::go_on:
            return false;
        case StepOutcome::command_done:
            g.command_complete = true;
            return true;
        case StepOutcome::restart:
            g.wanted_index = o.index;
            g.wanted_byte = o.byte;
            g.wanted_mode = o.mode;
            g.seek_place = o.place;
            g.jump_to = o.typed;
            g.rewind_pass = true;
            g.skip = true;
            return true;
    }
    return false;
}

void InterpretIndex() {
    if (g.cap_hidden) return;  // a capability the function lacks
    // a restart finds the register from the top of the file, by its own
    // index line, not at the line where the step was taken
    if (!g.skip && step_at_shown_register()) return;
    take_index(g.line_value);
    // inside CAPABILITY: the lines' offsets count from the capability
    for (int i = 0; g.capbase != 0 && i < g.index_parts && i < 4; ++i) g.index[static_cast<std::size_t>(i)] += g.capbase;
    // without --pci an index is added to BASEADR and may reach any function,
    // as stored files have it; an offset in a function ends at FFFh
    const bool offsets = g.capbase != 0 && g.capbase_extended;
    if (pci_ports_in_force(g.line_mode) && (g.pci_chosen || offsets)) refuse_beyond_config_space();
    if (g.skip && sought_here(false)) {
        g.skip = false;
        g.jump_to = "";
        g.seek_place = {};
        g.seek_places = nullptr;
        g.reg_found = true;
    }
    if (g.skip) return;
    g.cpu_groups.clear();
    g.reg_mode = g.line_mode;
    g.function_offsets = offsets;
    g.reg_byte = g.line_byte;
    g.reg_whole_msr = g.line_whole_msr;
    g.port_width_bits = 8;
    if (g.line_keyword_text == keyword_name(Kw::Index16)) g.port_width_bits = 16;
    if (g.line_keyword_text == keyword_name(Kw::Index32)) g.port_width_bits = 32;
    g.reg_width = static_cast<uint8_t>(g.port_width_bits * g.index_parts);
    g.expect_field = false;
    // a whole MSR is shown, never written: the step offers no entry for it
    if (g.reg_whole_msr) g.shown_valid = false;
    else remember_shown_register();
    if (g.quietmode) return;
    if (g.current_file->eof()) return;
    write_header();
}
