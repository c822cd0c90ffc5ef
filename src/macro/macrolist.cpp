#include "macro/macrolist.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// The list of a run: FLUSH first, then the entries in the order their lines came.
struct MacroList {
    MacroEntry first{Macro, nullptr, "FLUSH", "0"};
    PMacroEntry last = nullptr;  // null stands for &first
    std::vector<std::unique_ptr<MacroEntry>> heap;  // owns the entries after the first
    // kind and name -> positions in heap of the entries of that kind and
    // name, in list order (the lookup)
    std::unordered_map<std::string, std::vector<std::size_t>> index;
};
MacroList g_list;

std::string index_key(MacroKind m, const std::string& name) { return static_cast<char>('0' + m) + name; }

PMacroEntry append_entry(MacroKind m, const std::string& name) {
    g_list.heap.push_back(std::make_unique<MacroEntry>());
    MacroEntry* const e = g_list.heap.back().get();
    (g_list.last ? g_list.last : &g_list.first)->mNext = e;
    g_list.last = e;
    e->mNext = nullptr;
    e->mKind = m;
    e->mName = name;
    g_list.index[index_key(m, e->mName)].push_back(g_list.heap.size() - 1);
    return e;
}

// The entry found for a MACRO or LET line takes the kind of that line; its
// place in the lookup moves along, keeping list order.
void set_kind(PMacroEntry e, MacroKind m) {
    if (e->mKind == m) return;
    if (e != &g_list.first) {
        std::vector<std::size_t>& from = g_list.index[index_key(e->mKind, e->mName)];
        auto at = std::find_if(from.begin(), from.end(), [e](std::size_t i) { return g_list.heap[i].get() == e; });
        const std::size_t pos = *at;
        from.erase(at);
        std::vector<std::size_t>& to = g_list.index[index_key(m, e->mName)];
        to.insert(std::lower_bound(to.begin(), to.end(), pos), pos);
    }
    e->mKind = m;
}

}  // namespace

void reset_macro_list() { g_list = MacroList{}; }

PMacroEntry first_macro() { return &g_list.first; }

PMacroEntry search_macro(const std::string& name_wanted, MacroKind m) {
    if (g_list.first.mKind == m && g_list.first.mName == name_wanted) return &g_list.first;
    auto it = g_list.index.find(index_key(m, name_wanted));
    if (it == g_list.index.end() || it->second.empty()) return nullptr;
    return g_list.heap[it->second.front()].get();
}

PMacroEntry macro_entry(const std::string& name, MacroKind m) {
    PMacroEntry e = search_macro(name, Macro);
    if (!e) e = append_entry(m, name);
    set_kind(e, m);
    return e;
}
