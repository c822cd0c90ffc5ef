/*
 * Converts between CPU lists such as "0-3,8" and vectors of numbers. Parsing collects into a local
 * list and hands it over only after the whole text was accepted.
 */
#include "cpulist/cpulist.h"

#include <algorithm>

namespace {

// A decimal number below limit at text[pos], pos moved past it.
bool number(std::string_view text, std::size_t& pos, int limit, int& n) {
    const std::size_t from = pos;
    long v = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        v = v * 10 + (text[pos++] - '0');
        // Tested at each digit, so a long number stops before it can overflow.
        if (v >= limit) return false;
    }
    n = static_cast<int>(v);
    return pos > from;
}

}  // namespace

bool parse_cpu_list(std::string_view text, int limit, std::vector<int>& out) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    std::vector<int> list;
    std::size_t pos = 0;
    for (;;) {
        int from, to;
        if (!number(text, pos, limit, from)) return false;
        to = from;
        // The increment steps over '-' before the upper end is read; "5-3" is refused.
        if (pos < text.size() && text[pos] == '-' && (!number(text, ++pos, limit, to) || to < from)) return false;
        for (int c = from; c <= to; ++c) list.push_back(c);
        if (pos == text.size()) break;
        // After a comma another number must follow, so "1," fails.
        if (text[pos++] != ',') return false;
    }
    // Entries may overlap: "2-4,3" ends as 2, 3, 4.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    out = std::move(list);
    return true;
}

std::string cpu_list_text(const std::vector<int>& cpus) {
    std::string t;
    for (std::size_t i = 0; i < cpus.size();) {
        std::size_t j = i;
        while (j + 1 < cpus.size() && cpus[j + 1] == cpus[j] + 1) ++j;
        if (!t.empty()) t += ',';
        t += std::to_string(cpus[i]);
        // For 0, 1, 2, 3, 8 the first run gives "0-3", the second just "8".
        if (j > i) t += "-" + std::to_string(cpus[j]);
        i = j + 1;
    }
    return t;
}
