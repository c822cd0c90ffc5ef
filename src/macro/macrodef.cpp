#include "macro/macrodef.h"

#include "text/strops.h"
#include "numbers/numbers.h"
#include "fatal/fatal.h"
#include "grammar/keywords.h"
#include "macro/macroexec.h"
#include "x86/flatmem.h"
#include "macro/macrolist.h"
#include "platform/console.h"
#include "platform/textfile.h"
#include "state/state.h"

namespace {

void record_sequence(bool& def, PortSteps& rec, const std::string& name) {
    def = true;
    g.recording = &rec;
    rec = PortSteps{};
    int32_t scratch = 0;
    interpret_macro(name, scratch);
}

}  // namespace

void store_macro(std::string s, MacroKind m) {
    g.reg_mode = g.line_mode;
    const std::size_t p = s.find('=');
    if (p == std::string::npos) errorexit(Msg::MacroError, {s});
    noblank(s);
    g.recording = nullptr;
    std::string line = s;
    while (lastchar(line) == '\\') {
        line.clear();
        if (!g.current_file->eof()) g.current_file->readline(line);
        s += line;
        if (s.size() > 255) s.resize(255);
    }
    s = upper_case(s);
    std::string name = s.substr(0, p);
    noblank(name);
    PMacroEntry e = macro_entry(name, m);
    std::string body = s.substr(p + 1);
    noblank(body);
    e->mBody = body;
    g.recorded_steps = 0;
    const std::string mName = e->mName;
    if (mName == keyword_name(Kw::Open)) record_sequence(g.open_defined, g.open_sequence, mName);
    if (mName == keyword_name(Kw::Close)) record_sequence(g.close_defined, g.close_sequence, mName);
    if (mName == g.wanted_macro.str()) {
        const std::string mBody = e->mBody;
        if (!g.quietmode) con().writeln(message(Msg::MacroCall, {mName, mBody}));
        int32_t scratch = 0;
        interpret_macro(mName, scratch);
        g.wanted_macro = "";
        g.command_complete = true;
        if (!g.quietmode) {
            const uint16_t kb = static_cast<uint16_t>(flush_setting().blocks * 64);
            con().writeln(message(Msg::MacroDone, {mName, std::to_string(kb)}));
        }
    }
}
