#include "interp/runfile.h"

#include <algorithm>
#include <cstring>

#include "interp/lineinterp.h"
#include "platform/textfile.h"

namespace {

// Needed lines a run keeps, all files together (8 bytes each); past it a
// looking pass reads the rest of the file line by line.
constexpr std::size_t kNeededMax = 256u << 10;

// Classifies the line at covered and moves covered past it; a line ends at
// LF, CR LF or a lone CR, as TextFile reads it.
void scan_line(RunFile& f, std::size_t& needed_kept) {
    const auto& b = f.text->bytes;
    const std::size_t from = f.covered;
    const char* const p = b.data();
    const void* lf = std::memchr(p + from, '\n', b.size() - from);
    std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - p) : b.size();
    if (const void* cr = std::memchr(p + from, '\r', end - from)) end = static_cast<std::size_t>(static_cast<const char*>(cr) - p);
    std::size_t next = end < b.size() ? end + 1 : end;
    if (end < b.size() && p[end] == '\r' && next < b.size() && p[next] == '\n') ++next;
    if (!idle_when_looking({p + from, end - from})) {
        f.needed.push_back({static_cast<uint32_t>(from), f.covered_lines});
        ++needed_kept;
    }
    ++f.covered_lines;
    f.covered = next;
}

}  // namespace

NeededLine next_needed(RunFile& f, std::size_t at, std::size_t& needed_kept) {
    const std::size_t size = f.text->bytes.size();
    while ((f.needed.empty() || f.needed.back().offset < at) && f.covered < size &&
           needed_kept < kNeededMax)
        scan_line(f, needed_kept);
    // passes ask in the order of the file: mostly the entry after the last answer
    std::size_t i = f.hint;
    const auto offset_at = [&](std::size_t k) { return static_cast<std::size_t>(f.needed[k].offset); };
    if (!(i < f.needed.size() && offset_at(i) >= at && (i == 0 || offset_at(i - 1) < at)))
        i = static_cast<std::size_t>(std::lower_bound(f.needed.begin(), f.needed.end(), at,
                                                      [](const NeededLine& n, std::size_t o) { return n.offset < o; }) -
                                     f.needed.begin());
    if (i < f.needed.size()) {
        f.hint = i + 1;
        return f.needed[i];
    }
    if (f.covered > at) return {static_cast<uint32_t>(f.covered), f.covered_lines};
    return {static_cast<uint32_t>(at), 0};
}
