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
    Write, Writeln,
    Index, Index16, Index32, Bit, BitHex,
    ModeIndex, ModeDirect, ModeRdmsr, ModeIndex32,
    Wbinvd, Invld, Cdnw,
    Flush, Open, Close,
};

struct Keyword {
    std::string_view name;  // as written in a file, upper case
    KeywordKind kind;
    Kw id;
};

std::span<const Keyword> language_keywords();

// The name an entry is written with.
std::string_view keyword_name(Kw id);

// The entry of that kind whose name is exactly `name`, or none.
const Keyword* find_keyword(std::string_view name, KeywordKind kind);
