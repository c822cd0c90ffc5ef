#include "macro/macrolist.h"

#include <algorithm>

#include "STRUNIT/strunit.h"
#include "UTILITY/utility.h"
#include "fatal/fatal.h"
#include "macro/macroexec.h"
#include "platform/console.h"
#include "platform/textfile.h"

namespace {

std::string index_key(macrotyp m, const std::string& name) { return static_cast<char>('0' + m) + name; }

Pmacrorectyp append_entry(macrotyp m, const std::string& name) {
    g.prevmacro = last_macro();
    g.macro_heap.push_back(std::make_unique<macrorectyp>());
    g.lastmacro = g.macro_heap.back().get();
    g.prevmacro->mNxtmacro = g.lastmacro;
    g.lastmacro->mNxtmacro = nullptr;
    g.lastmacro->mtyp = m;
    g.lastmacro->mName = name;
    g.macro_index[index_key(m, g.lastmacro->mName)].push_back(g.macro_heap.size() - 1);
    return g.lastmacro;
}

// The entry found for a MACRO or LET line takes the kind of that line; its
// place in the lookup moves along, keeping list order.
void set_kind(Pmacrorectyp e, macrotyp m) {
    if (e->mtyp == m) return;
    if (e != &g.firstmacro) {
        std::vector<std::size_t>& from = g.macro_index[index_key(e->mtyp, e->mName)];
        auto at = std::find_if(from.begin(), from.end(), [e](std::size_t i) { return g.macro_heap[i].get() == e; });
        const std::size_t pos = *at;
        from.erase(at);
        std::vector<std::size_t>& to = g.macro_index[index_key(m, e->mName)];
        to.insert(std::lower_bound(to.begin(), to.end(), pos), pos);
    }
    e->mtyp = m;
}

void record_sequence(bool& def, Portrecarray& rec, const std::string& name) {
    def = true;
    g.xrec = &rec;
    rec = Portrecarray{};
    int32_t scratch = 0;
    interpret_macro(name, scratch);
}

}  // namespace

Pmacrorectyp search_macro(const std::string& xname, macrotyp m) {
    if (g.firstmacro.mtyp == m && g.firstmacro.mName == xname) return &g.firstmacro;
    auto it = g.macro_index.find(index_key(m, xname));
    if (it == g.macro_index.end() || it->second.empty()) return nullptr;
    return g.macro_heap[it->second.front()].get();
}

void Store_macro(std::string s, macrotyp m) {
    g.aktmodus = g.modus;
    const std::size_t p = s.find('=');
    if (p == std::string::npos) errorexit("Fehler in Macro " + s, 7);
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
    Pmacrorectyp e = search_macro(name, Macro);
    if (!e) e = append_entry(m, name);
    set_kind(e, m);
    std::string body = s.substr(p + 1);
    noblank(body);
    e->mBefehl = body;
    g.xcount = 0;
    const std::string mName = e->mName;
    if (mName == "OPEN") record_sequence(g.opendef, g.openrec, mName);
    if (mName == "CLOSE") record_sequence(g.closedef, g.closerec, mName);
    if (mName == g.smacro.str()) {
        const std::string mBefehl = e->mBefehl;
        if (!g.quietmode) con().writeln("Macro-Aufruf: " + mName + " " + mBefehl);
        int32_t scratch = 0;
        interpret_macro(mName, scratch);
        g.smacro = "";
        g.macrook = true;
        if (!g.quietmode) {
            const uint16_t kb = static_cast<uint16_t>(g.blocksize * 64);
            con().writeln("Befehl " + mName + " ausgef\x81hrt, Flush mit Blockgr\x94\xe1" "e:" + std::to_string(kb) +
                          " KByte");
        }
    }
}
