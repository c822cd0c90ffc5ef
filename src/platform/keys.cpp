#include "platform/keys.h"

namespace {

constexpr std::size_t kUnfinished = std::string_view::npos;

// Length of the escape sequence that the ESC at in[i] begins: 0 when none
// begins there, kUnfinished when the bytes end before it does.
std::size_t sequence_length(std::string_view in, std::size_t i) {
    if (i + 1 >= in.size()) return kUnfinished;
    if (in[i + 1] == 'O') return i + 2 < in.size() ? 3 : kUnfinished;
    if (in[i + 1] != '[') return 0;
    std::size_t j = i + 2;
    while (j < in.size() && static_cast<unsigned char>(in[j]) >= 0x20 && static_cast<unsigned char>(in[j]) <= 0x3F) ++j;
    return j < in.size() ? j - i + 1 : kUnfinished;
}

// The second code of a sequence: the arrows without parameters, else nothing here.
int sequence_code(std::string_view seq) {
    const bool plain = seq.size() == 3;
    return plain && seq.back() == 'C' ? 77 : plain && seq.back() == 'D' ? 75 : 1;
}

}  // namespace

std::size_t decode_keys(std::string_view in, bool at_end, std::vector<int>& keys) {
    std::size_t i = 0;
    while (i < in.size()) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        if (c != 27) {
            keys.push_back(c == '\r' || c == '\n' ? 13 : c);
            ++i;
            continue;
        }
        const std::size_t len = sequence_length(in, i);
        if (len == kUnfinished && !at_end) return i;
        if (len == 0 || len == kUnfinished) {
            keys.push_back(27);  // a lone ESC
            ++i;
            continue;
        }
        keys.push_back(0);
        keys.push_back(sequence_code(in.substr(i, len)));
        i += len;
    }
    return i;
}
