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
#include "regs/portseq.h"

namespace {

void record_sequence(MacroRun& run, Sequence which, const std::string& name) {
    start_recording(which);
    int32_t scratch = 0;
    interpret_macro(run, name, scratch);
}

}  // namespace

bool store_macro(MacroRun& run, TextFile& file, std::string s, MacroKind m, std::string_view wanted) {
    const std::size_t p = s.find('=');
    if (p == std::string::npos) errorexit(Msg::MacroError, {s});
    noblank(s);
    stop_recording();
    std::string line = s;
    while (lastchar(line) == '\\') {
        line.clear();
        if (!file.eof()) file.readline(line);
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
    const std::string mName = e->mName;
    if (mName == keyword_name(Kw::Open)) record_sequence(run, Sequence::Open, mName);
    if (mName == keyword_name(Kw::Close)) record_sequence(run, Sequence::Close, mName);
    if (mName != wanted) return false;
    const std::string mBody = e->mBody;
    if (!run.quiet) con().writeln(message(Msg::MacroCall, {mName, mBody}));
    int32_t scratch = 0;
    interpret_macro(run, mName, scratch);
    if (!run.quiet) {
        const uint16_t kb = static_cast<uint16_t>(flush_setting().blocks * 64);
        con().writeln(message(Msg::MacroDone, {mName, std::to_string(kb)}));
    }
    return true;
}
