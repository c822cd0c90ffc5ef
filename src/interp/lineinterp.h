// The line interpreter: splits a description-file line and acts on its keyword.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "text/pstring.h"
#include "text/strops.h"

// A line as the interpreter reads it: keyword (as written, the interpreter
// compares it upper-cased), value and comment, views into the line.
struct SplitLine {
    std::string_view keyword, value, comment;
};
// Inline: every line that is not passed over is split. The parts are
// stored where the caller keeps them, as a copy of a SplitLine just built
// waits for its halves to be stored (a store-to-load stall each line).
inline void split_statement(std::string_view z, std::string_view& keyword, std::string_view& value, std::string_view& comment) {
    comment = {};
    value = {};
    // the parts are cut by pointers into the line: this runs for every line
    const char* const e = z.data() + z.size();
    const char* semi = static_cast<const char*>(std::memchr(z.data(), ';', z.size()));
    if (semi) comment = {semi + 1, static_cast<std::size_t>(e - semi - 1)};
    else semi = e;
    // the statement without blanks, tabs and '=' before it, blanks then tabs after it
    const char* p = z.data();
    while (p < semi && (*p == ' ' || *p == '\t' || *p == '=')) ++p;
    const char* end = semi;
    while (end > p && end[-1] == ' ') --end;
    while (end > p && end[-1] == '\t') --end;
    // the keyword ends at the first '=' or blank, mostly a few characters in;
    // it begins with none of blank, tab and '=', so only tabs can end it
    const char* sep = p;
    while (sep < end && *sep != '=' && *sep != ' ') ++sep;
    const char* kw_end = sep;
    while (kw_end > p && kw_end[-1] == '\t') --kw_end;
    keyword = {p, static_cast<std::size_t>(kw_end - p)};
    if (sep < end) value = noblank_view({sep + 1, static_cast<std::size_t>(end - sep - 1)});
}
inline SplitLine split_statement(std::string_view z) {
    SplitLine l;
    split_statement(z, l.keyword, l.value, l.comment);
    return l;
}

void interpret_line(Str255& include_name);
// Clears the keyword, value and comment views of the line, one by one: a
// chained assignment reads back the part just stored, a stall each line.
void clear_line_parts();

// Whether the line does nothing at all in a pass that looks for its
// register (g.skip), whatever came before it, so that the pass need not read
// it: comments, value cases, bit fields, display lines. A line that is not
// known to be idle (an empty one among them: it keeps the colour as it is)
// is read.
bool idle_when_looking(std::string_view z);

// Shows a differing field of several CPUs that is still being kept, once
// per group of CPUs; at the end of a file, when its last line was the field's.
void end_field();
