// Checks a description file or a command file without touching the
// hardware: lists what a run would silently ignore, cut or misread, and what
// would end it with an error. It reads the lines with the run's own readers
// (grammar/), so that the two cannot read a line differently.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "grammar/grammar.h"
#include "messages/messages.h"
#include "state/register_access.h"
#include "state/types.h"

struct Finding {
    std::string file;  // as opened
    int line = 0;      // counted from 1, continuation lines included
    std::string text;
    Msg id = Msg::Count;  // the message it was made from; Count: a machine file's
};
// A finding's kind, from its message: a short English name that stays and
// whether a run ends at the line. A machine file's findings each refuse the
// file, so the run ends before it begins.
struct FindingKind {
    const char* rule;
    bool ends_run;
};
FindingKind finding_kind(Msg id);
// Takes each finding as it is found: nothing is held until the end.
using FindingSink = std::function<void(const Finding&)>;

// What a run of commands needs of a description file: its index lines (file
// order, every branch, each with the access in force where it stands: what a
// set command for its first index and byte number reaches) and the names its
// MACRO lines define.
// An index line with its bit fields, as --set names them: the register by
// the place the file gives it (its capability and the index as written),
// a field by its comment, a value by the pattern of one of its cases.
struct ScannedCase {
    std::string bits;  // the pattern as bit digits (X: either)
    std::string text;
};
struct ScannedField {
    std::string name;   // the comment, without an enable word's 0/1 or 1/0
    uint32_t bits = 0;  // of the register
    char disabled = 0;  // '0' or '1' for an enable bit ("0/1", "1/0"), else 0
    std::vector<ScannedCase> cases;
    std::vector<std::string> expect;  // its EXPECT line's values, empty without one
    int expect_line = 0;
};
struct ScannedRegister {
    LinePlace place;     // the index line, as a run names its file
    std::string scope;   // the CAPABILITY ID as two hex digits, the EXTCAPABILITY ID as four; empty outside
    int32_t index = 0;   // as written, from the capability inside one
    int width = 8;
    std::string comment;
    std::vector<ScannedField> fields;
    std::vector<std::string> expect;  // the register's EXPECT line's values
    int expect_line = 0;
    std::string keyword, indexes;     // the index line's keyword and index list as written
};
struct DescriptionScan {
    std::vector<RegisterAccess> index_lines;
    std::set<std::string> macros;
    std::vector<ScannedRegister> registers;  // the index lines again, file order, every branch
    bool shared = false;  // a SHARED line: its display writes an index register the kernel uses
    Fits fits;  // the FOR lines: what the PC needs
};

// The description file and its includes, every branch of every block.
// False when the file cannot be found (name: the name tried first).
bool check_description(const std::string& cfgname, const FindingSink& out, std::string* name = nullptr);
// The same, the findings collected.
std::vector<Finding> check_description(const std::string& cfgname);

DescriptionScan scan_description(const std::string& cfgname);
// Only the scan's fits, read at a fraction of its cost: every run takes them.
Fits scan_fits(const std::string& cfgname);
// Whether the file has a SHARED line (in any branch), read as cheaply.
bool scan_shared(const std::string& cfgname);
std::vector<RegisterAccess> scan_index_lines(const std::string& cfgname);

// Whether the file, opened by the name as written, is a command file rather
// than a description file: none of its lines begins with a word of the
// description language or has a blank before its '='.
bool is_command_file(const std::string& path);
// Each command of a command file (and of the command files it names with
// DAT=), against the description file where one is given: registers and
// macros it lacks, values a set command refuses; without one, the syntax
// alone. False when the file cannot be found.
bool check_commands(const std::string& datname, const DescriptionScan* description, const FindingSink& out,
                    std::string* name = nullptr);
