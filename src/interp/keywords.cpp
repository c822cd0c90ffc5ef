#include "interp/keywords.h"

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

}  // namespace

std::span<const Keyword> language_keywords() { return kKeywords; }

std::string_view keyword_name(Kw id) {
    for (const Keyword& k : kKeywords)
        if (k.id == id) return k.name;
    return {};
}

const Keyword* find_keyword(std::string_view name, KeywordKind kind) {
    for (const Keyword& k : kKeywords)
        if (k.kind == kind && k.name == name) return &k;
    return nullptr;
}
