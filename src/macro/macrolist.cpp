#include "macro/macrolist.h"
#include "state/state.h"

#include <algorithm>

namespace {

std::string index_key(MacroKind m, const std::string& name) { return static_cast<char>('0' + m) + name; }

PMacroEntry append_entry(MacroKind m, const std::string& name) {
    g.prevmacro = last_macro();
    g.macro_heap.push_back(std::make_unique<MacroEntry>());
    g.lastmacro = g.macro_heap.back().get();
    g.prevmacro->mNext = g.lastmacro;
    g.lastmacro->mNext = nullptr;
    g.lastmacro->mKind = m;
    g.lastmacro->mName = name;
    g.macro_index[index_key(m, g.lastmacro->mName)].push_back(g.macro_heap.size() - 1);
    return g.lastmacro;
}

// The entry found for a MACRO or LET line takes the kind of that line; its
// place in the lookup moves along, keeping list order.
void set_kind(PMacroEntry e, MacroKind m) {
    if (e->mKind == m) return;
    if (e != &g.firstmacro) {
        std::vector<std::size_t>& from = g.macro_index[index_key(e->mKind, e->mName)];
        auto at = std::find_if(from.begin(), from.end(), [e](std::size_t i) { return g.macro_heap[i].get() == e; });
        const std::size_t pos = *at;
        from.erase(at);
        std::vector<std::size_t>& to = g.macro_index[index_key(m, e->mName)];
        to.insert(std::lower_bound(to.begin(), to.end(), pos), pos);
    }
    e->mKind = m;
}

}  // namespace

PMacroEntry search_macro(const std::string& name_wanted, MacroKind m) {
    if (g.firstmacro.mKind == m && g.firstmacro.mName == name_wanted) return &g.firstmacro;
    auto it = g.macro_index.find(index_key(m, name_wanted));
    if (it == g.macro_index.end() || it->second.empty()) return nullptr;
    return g.macro_heap[it->second.front()].get();
}

PMacroEntry macro_entry(const std::string& name, MacroKind m) {
    PMacroEntry e = search_macro(name, Macro);
    if (!e) e = append_entry(m, name);
    set_kind(e, m);
    return e;
}
