// The words of the description-file language, in one table: the line
// interpreter dispatches on it and the checker compares against it.
#pragma once

#include <span>
#include <string_view>

enum class KeywordKind {
    Line,     // a line keyword that must match in full (MODE, DATENPORT, ...)
    Prefix,   // a line keyword that also starts longer words (INDEX..., BIT...)
    Block,    // conditional-block and include lines (*IF, *INCLUDE, ...)
    Link,     // the link words of a condition list (*AND, *OR)
    Mode,     // the values of a MODE line
    Builtin,  // the built-in cache operations of macro statements
    Macro,    // macro names the interpreter treats specially
};

enum class Kw {
    Include, If, ElseIf, BlockElse, EndIf,
    And, Or,
    Exit, MacroLine, Let, Name, Else, Mode, Datenport, Indexport, Baseadr, Cachesize, Cr0,
    Write, Writeln, Volatile, Expect, For, Shared, Capability, ExtCapability, EndCapability,
    Index, Index16, Index32, Bit, BitHex,
    ModeIndex, ModeDirect, ModeRdmsr, ModeIndex32, ModeMem,
    Wbinvd, Invld, Cdnw,
    Flush, Open, Close,
};

struct Keyword {
    std::string_view name;  // as written in a file, upper case
    KeywordKind kind;
    Kw id;
};

// In the order of Kw; in the header, so that a name is known where it is compared.
inline constexpr Keyword kKeywords[] = {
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
    // marks the field before it (or the register, before its first field) as
    // changing by itself: --diff passes over it; shows nothing
    {"VOLATILE", KeywordKind::Line, Kw::Volatile},
    // the value(s) the field before it (or the register, before its first
    // field) must have: shown as met or not, and a run with one not met ends
    // with its own code
    {"EXPECT", KeywordKind::Line, Kw::Expect},
    // the PCs the file fits: one with a PCI function of these IDs; on any
    // other a run ends before its first register, writing nothing
    {"FOR", KeywordKind::Line, Kw::For},
    // the file's display writes an index register the kernel also uses (the
    // CMOS index port 70h, the I/O APIC's select register): the real machine
    // refuses the file unless the run has --shared
    {"SHARED", KeywordKind::Line, Kw::Shared},
    // PCI capabilities: the index lines up to ENDCAPABILITY, the next such
    // line, BASEADR or MODE count from the capability of that ID
    {"CAPABILITY", KeywordKind::Line, Kw::Capability},
    {"EXTCAPABILITY", KeywordKind::Line, Kw::ExtCapability},
    {"ENDCAPABILITY", KeywordKind::Line, Kw::EndCapability},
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
    {"MEM", KeywordKind::Mode, Kw::ModeMem},
    {"WBINVD", KeywordKind::Builtin, Kw::Wbinvd},
    {"INVLD", KeywordKind::Builtin, Kw::Invld},
    {"CDNW", KeywordKind::Builtin, Kw::Cdnw},
    {"FLUSH", KeywordKind::Macro, Kw::Flush},
    {"OPEN", KeywordKind::Macro, Kw::Open},
    {"CLOSE", KeywordKind::Macro, Kw::Close},
};

std::span<const Keyword> language_keywords();

// The name an entry is written with.
constexpr std::string_view keyword_name(Kw id) { return kKeywords[static_cast<std::size_t>(id)].name; }

// The entry of that kind whose name is exactly `name`, or none.
const Keyword* find_keyword(std::string_view name, KeywordKind kind);
