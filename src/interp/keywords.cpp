#include "interp/keywords.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

constexpr Keyword kKeywords[] = {
    {"*INCLUDE", KeywordKind::Block, Kw::Include},
    {"*IF", KeywordKind::Block, Kw::If},
    {"*ELSEIF", KeywordKind::Block, Kw::ElseIf},
    {"*ELSE", KeywordKind::Block, Kw::BlockElse},
    {"*ENDIF", KeywordKind::Block, Kw::EndIf},
    {"*AND", KeywordKind::Link, Kw::And},
    {"*OR", KeywordKind::Link, Kw::Or},
    {"EXIT", KeywordKind::Line, Kw::Exit},
    {"MACRO", KeywordKind::Line, Kw::MacroLine},
    {"LET", KeywordKind::Line, Kw::Let},
    {"NAME", KeywordKind::Line, Kw::Name},
    {"ELSE", KeywordKind::Line, Kw::Else},
    {"MODE", KeywordKind::Line, Kw::Mode},
    {"DATENPORT", KeywordKind::Line, Kw::Datenport},
    {"INDEXPORT", KeywordKind::Line, Kw::Indexport},
    {"BASEADR", KeywordKind::Line, Kw::Baseadr},
    {"CACHESIZE", KeywordKind::Line, Kw::Cachesize},
    {"CR0", KeywordKind::Line, Kw::Cr0},
    {"WRITE", KeywordKind::Line, Kw::Write},
    {"WRITELN", KeywordKind::Line, Kw::Writeln},
    // any other word beginning with INDEX is an 8-bit index line, any word beginning with BIT a bit field
    {"INDEX", KeywordKind::Prefix, Kw::Index},
    {"INDEX16", KeywordKind::Prefix, Kw::Index16},
    {"INDEX32", KeywordKind::Prefix, Kw::Index32},
    {"BIT", KeywordKind::Prefix, Kw::Bit},
    {"BIT$", KeywordKind::Prefix, Kw::BitHex},
    {"INDEX", KeywordKind::Mode, Kw::ModeIndex},
    {"DIRECT", KeywordKind::Mode, Kw::ModeDirect},
    {"RDMSR", KeywordKind::Mode, Kw::ModeRdmsr},
    {"INDEX32", KeywordKind::Mode, Kw::ModeIndex32},
    {"WBINVD", KeywordKind::Builtin, Kw::Wbinvd},
    {"INVLD", KeywordKind::Builtin, Kw::Invld},
    {"CDNW", KeywordKind::Builtin, Kw::Cdnw},
    {"FLUSH", KeywordKind::Macro, Kw::Flush},
    {"OPEN", KeywordKind::Macro, Kw::Open},
    {"CLOSE", KeywordKind::Macro, Kw::Close},
};

constexpr std::size_t kCount = std::size(kKeywords);

// The table lists the entries in the order of Kw, so that an entry's name is
// found by its id; every line of a pass asks for some.
constexpr bool in_id_order() {
    for (std::size_t i = 0; i < kCount; ++i)
        if (static_cast<std::size_t>(kKeywords[i].id) != i) return false;
    return true;
}
static_assert(in_id_order(), "the keyword table is not in the order of Kw");

// The entries of one kind stand together in the table: a search by kind looks
// at that run only, and not at all for a word of a length none of them has
// (most lines of a file: value lines, comments).
struct Run {
    std::size_t begin = 0, end = 0;
    std::uint64_t lengths = 0;  // bit n: a name of n characters (n < 64)
};

constexpr Run run_of(KeywordKind kind) {
    std::size_t b = 0;
    while (b < kCount && kKeywords[b].kind != kind) ++b;
    std::size_t e = b;
    std::uint64_t lengths = 0;
    for (; e < kCount && kKeywords[e].kind == kind; ++e) lengths |= std::uint64_t{1} << kKeywords[e].name.size();
    return {b, e, lengths};
}

constexpr bool kinds_together() {
    for (std::size_t i = 0; i < kCount; ++i) {
        const Run r = run_of(kKeywords[i].kind);
        if (i < r.begin || i >= r.end) return false;
    }
    return true;
}
static_assert(kinds_together(), "the entries of a keyword kind do not stand together");

constexpr std::size_t kKinds = static_cast<std::size_t>(KeywordKind::Macro) + 1;  // Macro is the last kind

constexpr std::array<Run, kKinds> runs() {
    std::array<Run, kKinds> r{};
    for (std::size_t k = 0; k < kKinds; ++k) r[k] = run_of(static_cast<KeywordKind>(k));
    return r;
}
constexpr std::array<Run, kKinds> kRuns = runs();

}  // namespace

std::span<const Keyword> language_keywords() { return kKeywords; }

std::string_view keyword_name(Kw id) { return kKeywords[static_cast<std::size_t>(id)].name; }

const Keyword* find_keyword(std::string_view name, KeywordKind kind) {
    const Run r = kRuns[static_cast<std::size_t>(kind)];
    if (name.size() >= 64 || (r.lengths >> name.size() & 1) == 0) return nullptr;
    for (std::size_t i = r.begin; i < r.end; ++i) {
        const std::string_view n = kKeywords[i].name;  // never empty
        if (n.size() == name.size() && n[0] == name[0] && n == name) return &kKeywords[i];
    }
    return nullptr;
}
