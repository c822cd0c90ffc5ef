/*
 * Edits the description language's strings in place, cuts tokens and list entries out of them, and
 * finds the known word nearest to a misspelt one. Positions count from 1, which leaves 0 free for
 * "not found"; they become 0-based indexes only where std::string is reached. extract leaves its
 * position in replace_start, and a ReplaceText with FROM_START starts there, while one without
 * that mode sets it back to 1. Such a call therefore depends on which of the two ran before it.
 */
#include "text/strops.h"

#include <algorithm>
#include <cstddef>
#include <vector>

unsigned char replace_start = 1;

namespace {

constexpr std::size_t kMaxLen = 255;
// Replacement loops that would never end on some inputs stop after this
// many rounds; every terminating call needs far fewer.
constexpr int kMaxRounds = 65536;

void cut(std::string& s) {
    if (s.size() > kMaxLen) s.resize(kMaxLen);
}

// Position (1-based) of the first occurrence, 0 if none or the pattern is empty.
std::size_t first_occurrence(const std::string& pat, const std::string& s) {
    // std::string::find reports an empty pattern at index 0, which would come out as a hit at
    // position 1.
    if (pat.empty()) return 0;
    std::size_t p = s.find(pat);
    return p == std::string::npos ? 0 : p + 1;
}

// Takes l characters out at at_position and puts the replacement in their place, then cuts the
// result to 255 bytes. A position below 1 removes nothing and inserts at the front; one past the
// end removes nothing and appends, since insert throws for an index beyond the end.
void xchange(std::string& edited, std::size_t l, const std::string& replacement, std::ptrdiff_t at_position) {
    if (at_position >= 1 && static_cast<std::size_t>(at_position) <= edited.size())
        edited.erase(static_cast<std::size_t>(at_position) - 1, l);
    std::size_t at = at_position < 1 ? 0 : static_cast<std::size_t>(at_position) - 1;
    if (at > edited.size()) at = edited.size();
    edited.insert(at, replacement);
    cut(edited);
}

}  // namespace

charset make_charset(const char* chars) {
    charset cs;
    // Without the cast a byte from 80h up could be a negative char and turn into a huge index, for
    // which set throws. Byte 0 ends the loop, so it cannot be a member.
    for (const char* c = chars; *c; ++c) cs.set(static_cast<unsigned char>(*c));
    return cs;
}

ReplaceModes make_replace_modes(std::initializer_list<ReplaceMode> modes) {
    ReplaceModes s;
    for (ReplaceMode m : modes) s.set(m);
    return s;
}

void ReplaceText(const std::string& removed, std::string& edited, const std::string& replacement,
               ReplaceModes modes) {
    const std::size_t l = removed.size();
    if (!modes.test(FROM_START)) replace_start = 1;
    // Read once, so all rounds below use the same position while the text changes. It is 0 after
    // an extract with p = 0, and the AT_FRONT loop then does nothing.
    const std::size_t start = replace_start;
    if (l == 0) return;  // nothing to find
    if (modes.test(AT_FRONT)) {
        // Removing "0" from "0041" with start 1 takes two rounds and leaves "41". A replacement
        // that begins with the removed text matches again each time, and only the round limit ends
        // that.
        for (int r = 0; r < kMaxRounds && start >= 1 && first_occurrence(removed, edited) == start; ++r)
            xchange(edited, l, replacement, static_cast<std::ptrdiff_t>(start));
    }
    if (modes.test(AT_END)) {
        for (int r = 0; r < kMaxRounds; ++r) {
            std::size_t a = edited.size();
            if (a == 0 || a < l) break;
            std::ptrdiff_t pos = static_cast<std::ptrdiff_t>(a) - static_cast<std::ptrdiff_t>(l);
            // the l characters from position a-l (1-based); at 0 that is the whole string
            std::size_t from = pos < 1 ? 0 : static_cast<std::size_t>(pos) - 1;
            if (edited.compare(from, l, removed) != 0) break;
            std::string before = edited;
            xchange(edited, l, replacement, pos);
            // A word replaced by itself would match again in every round.
            if (edited == before) break;
        }
    }
    if (modes.test(ALL)) {
        for (int r = 0; r < kMaxRounds; ++r) {
            std::size_t f = first_occurrence(removed, edited);
            // Each search begins at the front of the text, so an occurrence before start ends the
            // loop even if others follow it.
            if (f == 0 || f < start) break;
            xchange(edited, l, replacement, static_cast<std::ptrdiff_t>(f));
        }
    }
    if (modes.test(FIRST)) {
        std::size_t f = first_occurrence(removed, edited);
        if (f != 0 && f >= start) xchange(edited, l, replacement, static_cast<std::ptrdiff_t>(f));
    }
}

// Cuts the token at p out of x and returns it in upper case (a to z only). The separator stays in
// x: with a blank as separator and p = 1, "mode index" gives "MODE" and leaves " index", whose
// blank the next call drops first.
std::string extract(std::string& x, unsigned char p, const charset& separators) {
    std::string token;
    replace_start = p;
    // what ReplaceText(" ", x, "", AT_FRONT + FROM_START) does: blanks at p go while
    // the first blank of x is the one at p
    while (p >= 1 && x.find(' ') == p - 1u) x.erase(p - 1u, 1);
    std::size_t i = p < 1 ? 1 : p;
    const std::size_t from = i;
    while (i <= x.size() && !inset(separators, x[i - 1])) {
        char c = x[i - 1];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        token.push_back(c);
        ++i;
    }
    // With p beyond the end the token is empty, and erase would throw for that index.
    if (!token.empty()) x.erase(from - 1, token.size());
    return token;
}

// Entries count from 1. For "10,20,30" with a comma and n = 2, begin moves to 4 after the first
// comma, the second comma at 6 sets end to 5, and "20" is returned.
std::string getlistentry(const std::string& list_text, const charset& t, int n) {
    const int len = static_cast<int>(list_text.size());
    int begin = 1, end = 0, count = 0;
    bool found = false;
    for (int i = 1; i <= len; ++i) {
        bool last = i == len;
        if (!inset(t, list_text[i - 1]) && !last) continue;
        ++count;
        if (count == n) {
            // the last position belongs to its entry, separator or not
            end = last ? i : i - 1;
            found = true;
            break;
        }
        begin = i + 1;
    }
    // An empty entry, as the second of "a,,b", has end one below begin and gives the same empty
    // string as an entry that does not exist.
    if (!found || end < begin) return {};
    return list_text.substr(static_cast<std::size_t>(begin - 1), static_cast<std::size_t>(end - begin + 1));
}

// Turns " = 41 " into "41". noblank_view in the header trims by the same steps, so a change here
// belongs there too.
void noblank(std::string& x) {
    std::size_t b = 0;
    while (b < x.size() && (x[b] == ' ' || x[b] == '\t' || x[b] == '=')) ++b;
    if (b) x.erase(0, b);
    while (!x.empty() && x.back() == ' ') x.pop_back();
    while (!x.empty() && x.back() == '\t') x.pop_back();
}

// At 255 bytes the character is dropped without a message.
void addchar(std::string& x, char c) {
    if (x.size() < kMaxLen) x.push_back(c);
}


int edit_distance(std::string_view a, std::string_view b) {
    // d[i][j] is the distance between the first i characters of a and the first j of b. Row 0 and
    // column 0 are pure insertions and deletions.
    std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = static_cast<int>(i);
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Two neighbours swapped count as one edit, not two: "MDOE" is 1 away from "MODE".
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

std::string_view nearest_name(std::string_view word, std::initializer_list<std::string_view> names) {
    std::string_view best;
    // Starting at 3 lets only distances of 0 to 2 through. The strict comparison below keeps the
    // earlier name on a tie, so the order of names matters. The result views the characters of
    // that name, not a copy.
    int best_d = 3;
    for (std::string_view n : names) {
        const int d = edit_distance(word, n);
        if (d < best_d) {
            best_d = d;
            best = n;
        }
    }
    return best;
}
