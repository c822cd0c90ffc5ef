#include "interp/reader.h"

#include "display/step/step.h"
#include "fatal/fatal.h"
#include "interp/indexline.h"
#include "interp/lineinterp.h"
#include "interp/runfile.h"
#include "regs/modes/modes.h"
#include "report/text.h"
#include "state/state.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/textfile.h"

OpenResult open_file(TextFile& dat, std::string& cfgname, const std::string& defaultext) {
    PathParts p = fsplit(cfgname);
    if (p.ext.empty()) p.ext = defaultext;
    cfgname = p.dir + p.name + p.ext;
    if (dat.open(cfgname)) return OpenResult::Opened;
    // every file that may be open at once is: includes or DAT files nest too deep
    if (TextFile::all_open()) return OpenResult::TooDeep;
    const std::vector<std::string> at = search_paths(cfgname);
    for (std::size_t i = 1; i < at.size(); ++i)
        if (dat.open(at[i])) return OpenResult::Opened;
    return OpenResult::NotFound;
}

std::string with_default_ext(const std::string& name, const std::string& defaultext) {
    PathParts p = fsplit(name);
    if (p.ext.empty()) p.ext = defaultext;
    return p.dir + p.name + p.ext;
}

void refuse_open(OpenResult r, const std::string& cfgname, const std::string& defaultext, const std::string& typed) {
    const std::string as_typed = with_default_ext(typed, defaultext);
    if (r == OpenResult::TooDeep) errorexit(Msg::FileNestedTooDeep, {cfgname}, {as_typed});
    if (r == OpenResult::NotFound) errorexit(Msg::FileNotFound, {cfgname}, {as_typed});
}

void trace_open(TextFile& dat) {
    if (g.debugD) write_file_name(message(Msg::TraceOpened), dat);
}

void open(TextFile& dat, std::string& cfgname, const std::string& defaultext, const std::string& typed) {
    refuse_open(open_file(dat, cfgname, defaultext), cfgname, defaultext, typed);
    trace_open(dat);
}

void write_file_name(const std::string& x, TextFile& d) {
    if (con().wherex() != 1) con().writeln();
    con().write(x);
    const std::string& n = d.name();
    std::size_t i = 0;
    while (i < n.size() && i < 80 && n[i] != ' ' && n[i] != '\0') ++i;
    con().write(std::string_view(n).substr(0, i));
    con().writeln();
}

namespace {

// Keeps the text read (a file opened) under the name asked for: every
// later opening of that name reads this copy. Null beyond the budget.
RunFile* keep_run_file(TextFile& dat, const std::string& asked, std::shared_ptr<const WholeText> text) {
    if (!text) return nullptr;
    g.run_files.bytes += text->bytes.size();
    auto f = std::make_shared<RunFile>();
    f->name = dat.name();
    f->path = dat.path();
    f->text = std::move(text);
    RunFile* kept = f.get();
    g.run_files.by_name.emplace(asked, std::move(f));
    return kept;
}

// Opens the description file cfgname (.CFG added where it has no extension)
// as a pass does, from memory when the run read it before; nullptr when it
// is read from disk, beyond the run's budget. Ends the program where the
// file cannot be opened.
RunFile* open_description(TextFile& dat, std::string& cfgname, const std::string& typed) {
    const std::string asked = with_default_ext(cfgname, ".CFG");
    if (const auto it = g.run_files.by_name.find(asked); it != g.run_files.by_name.end()) {
        RunFile& f = *it->second;
        cfgname = asked;
        if (!dat.open_text(f.text, f.name, f.path)) refuse_open(OpenResult::TooDeep, cfgname, ".CFG", typed);
        trace_open(dat);
        return &f;
    }
    const std::size_t room = kRunFilesMax - g.run_files.bytes;
    // "-" (standard input) or a pipe can be read once: whole, within the
    // run's budget, and every pass reads that copy
    bool too_big = false;
    std::shared_ptr<const WholeText> text = TextFile::read_stream(typed.empty() ? cfgname : typed, room, too_big);
    if (too_big) errorexit(Msg::StreamTooBig, {cfgname, std::to_string(room >> 20)}, {typed, std::to_string(room >> 20)});
    if (text) {
        if (!dat.open_text(text, cfgname, typed.empty() ? cfgname : typed)) refuse_open(OpenResult::TooDeep, cfgname, ".CFG", typed);
        trace_open(dat);
    } else {
        open(dat, cfgname, ".CFG", typed);
        text = dat.read_whole(room);
    }
    return keep_run_file(dat, asked, std::move(text));
}

// While a pass looks for its register, it goes on at the next line that can
// do something then; each line passed over would have set the colour.
void pass_over_idle(TextFile& f, RunFile& kept) {
    const std::size_t at = f.line_offset();
    const NeededLine to = next_needed(kept, at, g.run_files.needed);
    if (to.offset == at) return;
    g.line_number_now = static_cast<int16_t>(g.line_number_now + static_cast<int>(to.before) - f.line_number());
    con().textcolor(kTextColour);
    f.seek_line(to.offset, static_cast<int>(to.before));
}

// Reads one file of the pass; an include is read by a nested call. An
// included file keeps the pass's skip and quiet state, so that a register
// found before it is still written and shown after it; a restart rewinds the
// description file itself, not the include it was asked for in.
void read_file(const std::string& cfgname, const std::string& typed, bool top) {
    Str255 include_name;
    TextFile cset;
    std::string name = cfgname;
    RunFile* const kept = open_description(cset, name, typed);
    SourceScope where(cset, false);
    g.current_file = &cset;
    g.line_number_now = 0;
    bool ended;
    do {
        clear_line_parts();  // views into the line before
        if (kept && g.skip && !g.field_open && !g.debugZ) pass_over_idle(cset, *kept);
        g.line_text = cset.next_line();
        ++g.line_number_now;
        if (!g.line_text.empty()) interpret_line(include_name);
        if (!include_name.empty()) {
            const Str255 inc = include_name;
            include_name = "";
            read_file(inc, inc.str(), false);
        }
        g.current_file = &cset;
        if (g.command_complete) break;
        ended = cset.eof();
        if (ended) end_field();
        if (ended && !g.skip) step_at_shown_register();
        if (g.rewind_pass) {
            if (!top) break;
            if (g.debugD) write_file_name("###Reset: ", cset);
            cset.rewind();
            g.rewind_pass = false;
            ended = cset.eof();
        }
    } while (!ended);
    if (top && !g.jump_to.empty() && !g.command_complete) {
        if (con().wherex() != 1) con().writeln();
        con().writeln(message(Msg::JumpNotFound, {g.jump_to.str()}));
        g.jump_to = "";
    }
    if (g.debugD) write_file_name(message(Msg::TraceClosed), cset);
    if (cset.holds(g.field_name)) g.field_name = g.field_name_copy.assign(g.field_name);
    cset.close();
    g.line_text = g.line_keyword_text = g.line_value = g.line_comment = {};  // views into the file just closed
}

}  // namespace

void read_ahead(const std::string& cfgname) {
    const std::string asked = with_default_ext(cfgname, ".CFG");
    if (g.run_files.by_name.contains(asked)) return;
    TextFile dat;
    if (!dat.open(asked)) return;
    keep_run_file(dat, asked, dat.read_whole(kRunFilesMax - g.run_files.bytes));
}

const RunFile* kept_run_file(const std::string& cfgname) {
    const auto it = g.run_files.by_name.find(with_default_ext(cfgname, ".CFG"));
    return it == g.run_files.by_name.end() ? nullptr : it->second.get();
}

void start_command() {
    g.command_complete = false;
    g.index_io_port = static_cast<int32_t>(0xFFFFFFFF);
    g.data_io_port = static_cast<int32_t>(0xFFFFFFFF);
    g.line_byte = 0;
    g.reg_byte = 0;
    g.line_whole_msr = false;
    g.reg_whole_msr = false;
    g.casecount = 0;
    g.base = 0;
    g.membase = 0;
    g.membar = -1;
    g.membar_size = 0;
    g.capbase = 0;
    g.cap_hidden = false;
    g.conditionstack[0] = true;
    // a pass that ended inside a block or after a jump to CR0 leaves nothing for the next
    g.conditionstackptr = 0;
    g.wanted_mode = Indexmode;
    g.shown_valid = false;
    g.reg_found = false;
    g.set_written = false;
    g.readback = {};
    g.readback_failed.clear();
    g.jump_to = "";
    g.seek_place = {};
    g.rewind_pass = false;
}

void interpretCFG(const Command& c, const std::string& cfgname) {
    if (c.kind == cNone) return;
    g.command_name = c.name;
    g.command_value = c.value;
    g.wanted_index = c.index;
    g.wanted_byte = c.byte;
    g.wanted_macro = c.kind == cMacro ? c.name.view() : std::string_view();
    g.seek_places = c.places;
    // the list stays for the passes after it: their conditions may run macros that use it
    if (c.kind == cMacro) g.wanted_macro_args = c.macro_args;
    g.skip = c.kind != cShowall;
    if (c.kind == cShowall || c.kind == cShowreg) g.quietmode = false;
    // each pass reads configuration space anew
    keep_config_reads(true);
    read_file(cfgname, g.cfgpath.empty() ? cfgname : g.cfgpath, true);
    keep_config_reads(false);
}
