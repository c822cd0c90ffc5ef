#include "macro/macrodef.h"

#include "text/strops.h"
#include "numbers/numbers.h"
#include "fatal/fatal.h"
#include "grammar/keywords.h"
#include "macro/macroexec.h"
#include "macro/macrolist.h"
#include "platform/console.h"
#include "platform/textfile.h"

namespace {

void record_sequence(bool& def, Portrecarray& rec, const std::string& name) {
    def = true;
    g.xrec = &rec;
    rec = Portrecarray{};
    int32_t scratch = 0;
    interpret_macro(name, scratch);
}

}  // namespace

void Store_macro(std::string s, macrotyp m) {
    g.aktmodus = g.modus;
    const std::size_t p = s.find('=');
    if (p == std::string::npos) errorexit(Msg::MacroError, {s});
    noblank(s);
    g.xrec = nullptr;
    std::string line = s;
    while (lastchar(line) == '\\') {
        line.clear();
        if (!g.aktset->eof()) g.aktset->readline(line);
        s += line;
        if (s.size() > 255) s.resize(255);
    }
    s = upstr(s);
    std::string name = s.substr(0, p);
    noblank(name);
    Pmacrorectyp e = macro_entry(name, m);
    std::string body = s.substr(p + 1);
    noblank(body);
    e->mBefehl = body;
    g.xcount = 0;
    const std::string mName = e->mName;
    if (mName == keyword_name(Kw::Open)) record_sequence(g.opendef, g.openrec, mName);
    if (mName == keyword_name(Kw::Close)) record_sequence(g.closedef, g.closerec, mName);
    if (mName == g.smacro.str()) {
        const std::string mBefehl = e->mBefehl;
        if (!g.quietmode) con().writeln(message(Msg::MacroCall, {mName, mBefehl}));
        int32_t scratch = 0;
        interpret_macro(mName, scratch);
        g.smacro = "";
        g.macrook = true;
        if (!g.quietmode) {
            const uint16_t kb = static_cast<uint16_t>(g.blocksize * 64);
            con().writeln(message(Msg::MacroDone, {mName, std::to_string(kb)}));
        }
    }
}
