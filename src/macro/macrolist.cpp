/*
 * Keeps macro entries in the order they were added, as a linked list and as owned heap objects,
 * with an index from kind and name to heap positions. g.firstmacro lies outside heap and index, so
 * lookup and change of kind treat it apart.
 */
#include "macro/macrolist.h"

#include <algorithm>

namespace {

std::string index_key(macrotyp m, const std::string& name) { return static_cast<char>('0' + m) + name; }

Pmacrorectyp append_entry(macrotyp m, const std::string& name) {
    g.prevmacro = last_macro();
    // Each entry is allocated on its own, so the list's pointers stay valid when the vector grows.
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
        // Positions stay ascending because search_macro takes the front one: 5 put into 2, 7 gives
        // 2, 5, 7.
        to.insert(std::lower_bound(to.begin(), to.end(), pos), pos);
    }
    e->mtyp = m;
}

}  // namespace

Pmacrorectyp search_macro(const std::string& xname, macrotyp m) {
    if (g.firstmacro.mtyp == m && g.firstmacro.mName == xname) return &g.firstmacro;
    auto it = g.macro_index.find(index_key(m, xname));
    if (it == g.macro_index.end() || it->second.empty()) return nullptr;
    return g.macro_heap[it->second.front()].get();
}

// Searches kind Macro even for a LET line, which thus turns a MACRO of that name into a variable.
Pmacrorectyp macro_entry(const std::string& name, macrotyp m) {
    Pmacrorectyp e = search_macro(name, Macro);
    if (!e) e = append_entry(m, name);
    set_kind(e, m);
    return e;
}
