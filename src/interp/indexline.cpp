#include "interp/indexline.h"

#include <algorithm>
#include <string_view>

#include "display/bitdisplay.h"
#include "numbers/numbers.h"
#include "cpulist/cpulist.h"
#include "display/step/step.h"
#include "grammar/keywords.h"
#include "platform/console.h"
#include "platform/textfile.h"
#include "fatal/fatal.h"
#include "regs/access.h"
#include "regs/modes/modes.h"
#include "report/report.h"
#include "state/state.h"

namespace {

// The row of stars above every register, built once: its length stays.
std::string_view stars() {
    static const std::string row(static_cast<std::size_t>(kStarRowLength), '*');
    return row;
}

// The register's value; an MSR register on every chosen CPU, grouped by
// value in the order of the CPUs when they do not all agree. The shown
// value is the first CPU's.
// A set command's write is checked against this read: the display after a
// write reads the register anyway.
void read_value() {
    g.cpu_groups.clear();
    if (g.reg_mode != RDMSR || g.cpus.size() == 1) {
        g.header_value = getregx();
        g.header_msr = g.reg_mode == RDMSR ? msr_last_read() : 0;
        if (g.readback.pending) read_back(g.header_value);
        g.readback.pending = false;
        return;
    }
    std::vector<CpuGroup> groups;
    each_cpu([&] {
        const int32_t v = getregx();
        const uint64_t msr = msr_last_read();
        // a whole MSR's copies agree when all eight bytes do
        auto grp = std::find_if(groups.begin(), groups.end(),
                                [&](const CpuGroup& x) { return g.reg_whole_msr ? x.msr == msr : x.value == v; });
        if (grp == groups.end()) groups.push_back({{g.msr_cpu}, v, msr});
        else grp->cpus.push_back(g.msr_cpu);
    });
    g.header_value = groups.front().value;
    g.header_msr = groups.front().msr;
    if (g.readback.pending)
        for (const CpuGroup& grp : groups) read_back(grp.value);
    g.readback.pending = false;
    if (groups.size() > 1) g.cpu_groups = std::move(groups);
}


// The header as a record (--json, --diff): the same read, no text.
void report_header() {
    read_value();
    report_register(g.line_keyword_text, g.line_value, mode_name(g.reg_mode), g.reg_width, static_cast<uint32_t>(g.header_value),
                    g.line_comment);
    uint64_t address;
    int digits;
    if (absolute_address(g.index[0], address, digits)) report_address(address, digits);
    // every CPU agrees on the byte shown, not on the rest of the MSR: only one CPU's is whole
    if (g.reg_mode == RDMSR && g.cpus.size() == 1) report_msr(msr_last_read());
    for (const CpuGroup& grp : g.cpu_groups) report_cpu_value(cpu_list_text(grp.cpus), static_cast<uint32_t>(grp.value));
    if (!report_wants_shown()) return;
    std::string shown;
    for (int i = 0; i < g.index_parts; ++i) shown += (i > 0 ? "/" : "") + hexl(g.index[static_cast<std::size_t>(i)]) + "h";
    const std::string first = hexl(g.index[0]) + "h";
    report_shown(shown, g.reg_mode == RDMSR ? first + ":" + std::to_string(g.line_byte) : first);
}

// The value as the header shows it: all sixteen digits of a whole MSR.
std::string value_text(int32_t value, uint64_t msr) {
    return g.reg_whole_msr ? hex_text(msr, 16) : whex(value, g.reg_width);
}

// --brief: the register's first index, value and comment on the line its
// fields follow on.
void write_brief_header() {
    Console& c = con();
    if (c.wherex() > 1) c.writeln();
    WriteIndex();
    c.write(' ');
    read_value();
    c.textcolor(kHighlightColour);
    c.write(value_text(g.header_value, g.header_msr));
    c.textcolor(kTextColour);
    c.write(' ');
    c.write(noblank_view(g.line_comment));
    c.write(':');
    g.brief_field_next = false;
    // a whole MSR has no fields to tell its CPUs apart: its values do
    if (!g.reg_whole_msr) return;
    for (std::size_t i = 0; i < g.cpu_groups.size(); ++i)
        c.write((i > 0 ? ", CPU " : " CPU ") + cpu_list_text(g.cpu_groups[i].cpus) + " " + hex_text(g.cpu_groups[i].msr, 16));
}

void write_header() {
    // each byte register of --json and --diff carries its whole MSR already
    if (reporting() && g.reg_whole_msr) return;
    if (reporting()) return report_header();
    if (g.brief) return write_brief_header();
    Console& c = con();
    c.write('\n');
    c.write('\n');
    c.writeln(stars());
    c.textcolor(2);
    c.write(g.line_keyword_text);
    c.write('=');
    WriteIndex();
    c.textcolor(kHighlightColour);
    // blanks up to the value's column, at least one; one by one only where
    // the screen line may break
    const int column = g.reg_width < 16 && !g.reg_whole_msr ? 16 : 22;
    if (const int x = c.wherex(); x < column) {
        c.write_blanks(column - x);
    } else {
        do c.write(' ');
        while (c.wherex() < column);
    }
    read_value();
    c.write(value_text(g.header_value, g.header_msr));
    c.textcolor(kTextColour);
    c.write(';');
    c.write(g.line_comment);
    if (g.cpu_groups.empty()) return;
    g.cpus_differ.emplace(static_cast<uint32_t>(g.index[0]) + static_cast<uint32_t>(g.base), g.reg_whole_msr ? 8 : g.reg_byte);
    for (const CpuGroup& grp : g.cpu_groups) {
        c.writeln();
        c.write("CPU " + cpu_list_text(grp.cpus) + ":");
        c.write_blanks(std::max(1, column - c.wherex()));
        c.textcolor(kHighlightColour);
        c.write(value_text(grp.value, grp.msr));
        c.textcolor(kTextColour);
    }
}

// PCI configuration space ends at FFFh: a larger index would reach another
// function, or bits of the address that select nothing.
void refuse_beyond_config_space() {
    for (int i = 0; i < g.index_parts && i < 4; ++i)
        if (static_cast<uint32_t>(g.index[static_cast<std::size_t>(i)]) > kPciIndexMax)
            errorexit(Msg::IndexBeyondConfigSpace, {hexl(g.index[static_cast<std::size_t>(i)])});
}

}  // namespace

void InterpretIndex() {
    if (g.cap_hidden) return;  // a capability the function lacks
    if (!g.skip) {
        step_at_register();
        // a restart finds the register from the top of the file, by its own
        // index line, not at the line where the step was taken
        if (g.command_complete || g.skip) return;
    }
    GetIndex(g.line_value);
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
