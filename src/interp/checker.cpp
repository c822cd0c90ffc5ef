#include "interp/checker.h"

#include <algorithm>
#include <bit>
#include <map>
#include <set>

#include "display/expression/expression.h"
#include "platform/console.h"
#include "text/strops.h"
#include "numbers/numbers.h"
#include "cpulist/cpulist.h"
#include "display/bitdisplay.h"
#include "grammar/grammar.h"
#include "grammar/keywords.h"
#include "interp/lineinterp.h"
#include "interp/reader.h"
#include "interp/runfile.h"
#include "platform/textfile.h"
#include "regs/modes/modes.h"

namespace {

// INT or TERM ends a long check at once, where a console runs it (the
// program; not a test or fuzz target that checks in-process).
void end_if_asked() {
    if (g_console) con().check_end_request();
}

constexpr std::size_t kLineMax = 255;
constexpr std::size_t kListMax = 10;  // a command's value part, and so its variable list
constexpr std::size_t kNameMax = 20;  // a macro name is cut to this
constexpr int kMaxBlocks = maxcondition;  // open *IF blocks a run takes
constexpr int kMaxCallDepth = 64;  // nested macro calls a run takes
constexpr int kMaxSteps = maxport + 1;  // steps of a recorded port sequence

bool starts_with(const std::string& s, std::string_view p) { return s.compare(0, p.size(), p) == 0; }

std::string hex2(unsigned char c) { return Hexbyte(c) + "h"; }

// A finding's text with the message it was made from, which names its kind.
struct Said {
    Msg id;
    std::string text;
};
Said say(Msg id, std::initializer_list<std::string_view> args = {}) { return {id, message(id, args)}; }

// The kind of each finding message, in the order of Msg from FindMeant on;
// a part of another finding's text has none. ends_run: a run that reaches
// the line ends there (or at the call it names), whatever else holds.
struct RuleRow {
    Msg id;
    const char* rule;
    bool ends_run;
};
constexpr RuleRow kRules[] = {
    {Msg::FindMeant, nullptr, false},
    {Msg::FindIfWithoutEndif, "if-without-endif", false},
    {Msg::FindMacroUndefined, "macro-undefined", true},
    {Msg::FindIncludeTooDeep, "include-too-deep", true},
    {Msg::FindIncludeMissing, "include-missing", false},
    {Msg::FindIncludesItself, "include-circle", true},
    {Msg::FindLineTooLong, "line-too-long", false},
    {Msg::FindBinary, "binary-character", false},
    {Msg::FindUnknownKeyword, "unknown-keyword", false},
    {Msg::FindUnknownBlockKeyword, "unknown-block-keyword", true},
    {Msg::FindTooManyBlocks, "too-many-blocks", true},
    {Msg::FindElseWithoutIf, "else-without-if", false},
    {Msg::FindEndifWithoutIf, "endif-without-if", true},
    {Msg::FindEndcapabilityAlone, "endcapability-alone", false},
    {Msg::FindBadNumber, "bad-number", true},
    {Msg::FindCapabilityOutsidePci, "capability-outside-pci", true},
    {Msg::FindCapabilityIdWidth, "capability-id-width", true},
    {Msg::FindCacheSize, "cache-size", true},
    {Msg::FindUnknownMode, "unknown-mode", false},
    {Msg::FindBarNumber, "bar-number", true},
    {Msg::FindBadAddress, "bad-address", true},
    {Msg::FindMemBeyond64Bits, "mem-beyond-64-bits", true},
    {Msg::FindMemNotAligned, "mem-not-aligned", true},
    {Msg::FindReadAsIndex, "read-as-index", false},
    {Msg::FindBadIndexNumber, "bad-index-number", true},
    {Msg::FindTooManyIndexes, "too-many-indexes", false},
    {Msg::FindMsrByte, "msr-byte", false},
    {Msg::FindWholeMsrField, "whole-msr-field", false},
    {Msg::FindIndexBeyondConfigSpace, "index-beyond-config-space", true},
    {Msg::FindIndexDependsOnPci, "index-depends-on-pci", false},  // ends only with --pci, past FFFh
    {Msg::FindPciEndsRun, nullptr, false},
    {Msg::FindPciOffset, nullptr, false},
    {Msg::FindRegisterSplitsDword, "register-splits-dword", true},
    {Msg::FindBaseLowByte, "base-low-byte", false},
    {Msg::FindIndexReachesOther, "index-reaches-other", false},
    {Msg::FindBitBeyondWidth, "bit-beyond-width", false},
    {Msg::FindRangeReversed, "reversed-bits", false},
    {Msg::FindBadBitNumber, "bad-bit-number", true},
    {Msg::FindBitAbove31, "bit-above-31", true},
    {Msg::FindDigitsAreBits, "digits-are-bits", false},
    {Msg::FindReadAsBit, "read-as-bit", false},
    {Msg::FindFieldOverlaps, "field-overlaps", false},
    {Msg::FindPatternNotHex, "pattern-not-hex", true},
    {Msg::FindPatternNeverMatches, "pattern-never-matches", false},
    {Msg::FindPatternWidth, "pattern-width", false},
    {Msg::FindExpectNoRegister, "expect-without-register", false},
    {Msg::FindForForm, "for-form", false},
    {Msg::FindForCpuForm, "for-cpu-form", false},
    {Msg::FindExpectNotBits, "expect-not-bits", false},
    {Msg::FindExpectNotHex, "expect-not-hex", false},
    {Msg::FindExpectFieldWidth, "expect-field-width", false},
    {Msg::FindExpectRegisterWidth, "expect-register-width", false},
    {Msg::FindUnknownFunction, "unknown-function", true},
    {Msg::FindExpressionError, "expression-error", true},
    {Msg::FindDefinitionWithoutEquals, "definition-without-equals", true},
    {Msg::FindHashWithoutDigit, "hash-without-digit", true},
    {Msg::FindVariableUnfillable, "variable-unfillable", false},
    {Msg::FindBadStatementNumber, "bad-statement-number", true},
    {Msg::FindMaskNotHex, "mask-not-hex", true},
    {Msg::FindCdnwDigits, "cdnw-digits", true},
    {Msg::FindUnknownLink, "unknown-link", true},
    {Msg::FindEmptyCondition, "empty-condition", true},
    {Msg::FindDatTooDeep, "dat-too-deep", true},
    {Msg::FindDatMissing, "dat-missing", true},
    {Msg::FindCommandTooLong, "command-too-long", true},
    {Msg::FindBadByteNumber, "bad-byte-number", true},
    {Msg::FindNoIndexLineSet, "register-not-described", true},
    {Msg::FindEndsTheRun, "set-refused", true},
    {Msg::FindSwitchAsMacro, "switch-as-macro", false},
    {Msg::FindSwitchAsUndefinedMacro, "switch-as-undefined-macro", true},
    {Msg::FindNoSwitch, "unknown-switch", true},
    {Msg::FindNoSwitchNoMacro, "unknown-switch-or-macro", true},
    {Msg::FindMacroNotDefined, "macro-not-defined", true},
    {Msg::FindSequenceTooLong, "sequence-too-long", true},
    {Msg::FindMacroDefinedLater, "macro-defined-later", true},
    {Msg::FindMacroInBlock, "macro-in-block", false},  // ends only where the block is not taken
    {Msg::FindMacroFails, "macro-fails", true},
    {Msg::FindCallsTooDeep, "calls-too-deep", true},
    {Msg::FindNotAValue, "not-a-value", true},
    {Msg::FindCpuChoice, "cpu-choice", true},
    {Msg::FindLetNamedLikeMacro, "let-named-like-macro", true},
    {Msg::FindUnderOtherWidth, nullptr, false},
};
constexpr bool rules_in_order() {
    for (std::size_t i = 0; i < std::size(kRules); ++i)
        if (static_cast<std::size_t>(kRules[i].id) != static_cast<std::size_t>(Msg::FindMeant) + i) return false;
    return static_cast<std::size_t>(kRules[std::size(kRules) - 1].id) + 1 == static_cast<std::size_t>(Msg::AccessHeading);
}
static_assert(rules_in_order(), "kRules: one row for each Find message, in the order of Msg");

// X alone (or X's, or '$' alone) matches every value of a wider field: a catch-all.
bool catch_all(const std::string& pattern_bits) {
    return pattern_bits.find_first_not_of('X') == std::string::npos;
}

// " (gemeint: NAME?)" for the nearest entry of the kinds, or nothing.
std::string suggestion(const std::string& word, std::initializer_list<KeywordKind> kinds) {
    std::string_view best;
    int best_d = 3;
    for (const Keyword& k : language_keywords()) {
        if (std::find(kinds.begin(), kinds.end(), k.kind) == kinds.end()) continue;
        int d = edit_distance(word, k.name);
        if (d < best_d) {
            best_d = d;
            best = k.name;
        }
    }
    return best.empty() ? "" : message(Msg::FindMeant, {best});
}

// A selection with every bit number of one digit written with two, as a
// register wider than 8 bits needs them: "7-4" -> "07-04".
std::string two_digit_selection(const std::string& sel) {
    std::string r;
    for (std::size_t i = 0; i < sel.size();) {
        if (sel[i] < '0' || sel[i] > '9') {
            r += sel[i++];
            continue;
        }
        std::size_t j = i;
        while (j < sel.size() && sel[j] >= '0' && sel[j] <= '9') ++j;
        if (j - i == 1) r += '0';
        r.append(sel, i, j - i);
        i = j;
    }
    return r;
}

bool adjacent_digits(const std::string& sel) {
    for (std::size_t i = 0; i + 1 < sel.size(); ++i)
        if (sel[i] >= '0' && sel[i] <= '9' && sel[i + 1] >= '0' && sel[i + 1] <= '9') return true;
    return false;
}

// The keyword (upper case) and the value of a line.
struct Line {
    std::string keyword, value, comment;
};

struct OpenBlock {
    std::string file;
    int line;
    uint32_t fields;  // the register's fields when the block opened
    std::set<int> widths;  // the widths the register may have there
    int branch = 0;        // the branch read now, numbered over the file
};

struct Place {
    std::string file;
    int line;
};

class Checker {
public:
    Checker(bool scan_only, const FindingSink* out, bool fits_only = false, bool shared_too = false)
        : scan_only_(scan_only), fits_only_(fits_only), shared_too_(shared_too), out_(out) {
        // the first entry of every macro list
        scan_.macros.insert(std::string(keyword_name(Kw::Flush)));
        sure_.insert(std::string(keyword_name(Kw::Flush)));
    }

    // False when the file is not found; name gets the name tried first.
    bool run(const std::string& cfgname, std::string* name) {
        if (!read_file(cfgname, "", 0, name)) return false;
        for (const OpenBlock& b : blocks_) add(b.file, b.line, say(Msg::FindIfWithoutEndif));
        for (const auto& [macro, places] : pending_)
            for (const Place& at : places) add(at.file, at.line, say(Msg::FindMacroUndefined, {macro}));
        return true;
    }

    DescriptionScan scan_;

private:
    void add(const std::string& file, int line, const Said& said) {
        if (out_) (*out_)(Finding{file, line, said.text, said.id});
    }
    void here(const Said& said) { add(file_, line_, said); }

    bool read_file(const std::string& name, const std::string& from, int from_line, std::string* tried) {
        TextFile f;
        std::string opened = name;
        // the run's copy of the file, if it has one: read as it was at the start
        const RunFile* kept = kept_run_file(name);
        if (kept) opened = with_default_ext(name, ".CFG");
        const OpenResult r = !kept ? open_file(f, opened, ".CFG")
                             : f.open_text(kept->text, kept->name, kept->path) ? OpenResult::Opened
                                                                              : OpenResult::TooDeep;
        if (tried) *tried = opened;
        if (r == OpenResult::TooDeep) {
            add(from, from_line, say(Msg::FindIncludeTooDeep, {opened}));
            return true;
        }
        if (r == OpenResult::NotFound) {
            if (!from.empty()) add(from, from_line, say(Msg::FindIncludeMissing, {opened}));
            return !from.empty();
        }
        if (!stack_.empty()) stack_.back().includes.push_back(from_line);
        const auto again = std::find_if(stack_.begin(), stack_.end(), [&](const Open& o) { return o.path == f.path(); });
        if (again != stack_.end()) {
            // a run opens the circle's files until too many are open, and ends
            // at whichever include line of them it meets then: each is named
            for (auto o = again; o != stack_.end(); ++o)
                for (int at : o->includes) add(o->path, at, say(Msg::FindIncludesItself, {f.path()}));
            return true;
        }
        stack_.push_back(Open{f.path(), {}});
        const std::string saved_file = file_, saved_name = name_;
        const int saved_line = line_;
        file_ = f.path();
        name_ = f.name();
        line_ = 0;
        std::string line;
        if (fits_only_ && kept && !kept->text->utf8) for_lines_of(std::string_view(kept->text->bytes.data(), kept->text->bytes.size()));
        else do {
            if (fits_only_) {
                for_line(f.next_line());
                ++line_;
                continue;
            }
            end_if_asked();
            std::size_t whole = 0;
            f.readline(line, &whole);
            ++line_;
            if (whole > kLineMax) here(say(Msg::FindLineTooLong, {std::to_string(whole)}));
            binary(line);
            if (!line.empty()) interpret(line, f);
        } while (!f.eof());
        stack_.pop_back();
        file_ = saved_file;
        name_ = saved_name;
        line_ = saved_line;
        return true;
    }

    void binary(const std::string& line) {
        for (unsigned char c : line)
            if (c < 0x20 && c != '\t') {
                here(say(Msg::FindBinary, {hex2(c)}));
                return;
            }
    }

    void interpret(const std::string& line_text, TextFile& f) {
        const SplitLine v = split_statement(line_text);
        const Line l{upper_case(std::string(v.keyword)), std::string(v.value), std::string(v.comment)};
        const std::string& kw = l.keyword;
        if (firstchar(kw) == '*') return block_line(l);
        const char c = firstchar(kw);
        if (c == '$' || c == '0' || c == '1' || c == 'X') return value_case(l);
        if (starts_with(kw, keyword_name(Kw::Bit))) return bit_line(l);
        if (const Keyword* k = find_keyword(kw, KeywordKind::Line)) return line_keyword(*k, l, f);
        if (starts_with(kw, keyword_name(Kw::Index))) return index_line(l);
        if (kw.empty()) return;
        here(say(Msg::FindUnknownKeyword, {kw, suggestion(kw, {KeywordKind::Line, KeywordKind::Prefix})}));
    }

    // for_line for each line of a file read whole whose keyword can be FOR,
    // an include or (shared_too_) SHARED, in file order: found from the bytes that can begin
    // such a keyword, not line by line. A line begins after a CR or LF and
    // is read up to the next one, cut as a file's lines are cut.
    void for_lines_of(std::string_view text) {
        std::vector<std::size_t> starts;
        for (const char c : shared_too_ ? std::string_view("*FfSs") : std::string_view("*Ff"))
            for (std::size_t at = text.find(c); at != std::string_view::npos; at = text.find(c, at + 1)) {
                std::size_t b = at;
                while (b > 0 && (text[b - 1] == ' ' || text[b - 1] == '\t' || text[b - 1] == '=')) --b;
                if (b == 0 || text[b - 1] == '\n' || text[b - 1] == '\r') starts.push_back(b);
            }
        std::sort(starts.begin(), starts.end());
        for (const std::size_t b : starts) {
            std::size_t e = b;
            while (e < text.size() && e - b < TextFile::kLineMax && text[e] != '\n' && text[e] != '\r') ++e;
            for_line(text.substr(b, e - b));
        }
    }

    // Only the FOR lines, the SHARED ones when shared_too_ (and the includes
    // that may hold more): the run takes them before its first command, so
    // the other lines cost no more than their split.
    void for_line(std::string_view line_text) {
        // the keyword's first character, as split_statement finds it
        std::size_t at = 0;
        while (at < line_text.size() && (line_text[at] == ' ' || line_text[at] == '\t' || line_text[at] == '=')) ++at;
        const char c = at < line_text.size() ? line_text[at] : '\0';
        if (c != '*' && c != 'F' && c != 'f' && !(shared_too_ && (c == 'S' || c == 's'))) return;
        const SplitLine v = split_statement(line_text);
        const std::string kw = upper_case(std::string(v.keyword));
        const Keyword* k = find_keyword(kw, c == '*' ? KeywordKind::Block : KeywordKind::Line);
        if (!k) return;
        if (k->id == Kw::Include) read_file(std::string(v.value), file_, line_, nullptr);
        if (k->id == Kw::Shared) scan_.shared = true;
        if (k->id != Kw::For) return;
        if (const ForRead r = read_for(v.value); r.ok) take_fit(r);
    }

    void take_fit(const ForRead& r) {
        if (r.cpu) scan_.fits.cpu.push_back(r.cpu_for);
        else scan_.fits.pci.push_back(r.ids);
    }

    void block_line(const Line& l) {
        const Keyword* k = find_keyword(l.keyword, KeywordKind::Block);
        if (!k) {
            here(say(Msg::FindUnknownBlockKeyword, {l.keyword, suggestion(l.keyword, {KeywordKind::Block})}));
            return;
        }
        switch (k->id) {
            case Kw::Include:
                read_file(l.value, file_, line_, nullptr);
                return;
            case Kw::If:
                if (blocks_.size() >= static_cast<std::size_t>(kMaxBlocks))
                    here(say(Msg::FindTooManyBlocks, {std::to_string(kMaxBlocks)}));
                condition_list(l.value);
                blocks_.push_back({file_, line_, fields_, widths_, ++branches_});
                return;
            case Kw::ElseIf:
            case Kw::BlockElse:
                if (k->id == Kw::ElseIf) condition_list(l.value);
                if (blocks_.empty()) {
                    here(say(Msg::FindElseWithoutIf, {l.keyword}));
                    outer_else_ = true;
                }
                else {
                    fields_ = blocks_.back().fields;  // each branch describes the register afresh
                    blocks_.back().branch = ++branches_;
                    widths_.insert(blocks_.back().widths.begin(), blocks_.back().widths.end());
                }
                return;
            case Kw::EndIf:
                if (blocks_.empty()) here(say(Msg::FindEndifWithoutIf));
                else {
                    // the block may not have been taken: the register before it may be in force
                    widths_.insert(blocks_.back().widths.begin(), blocks_.back().widths.end());
                    blocks_.pop_back();
                }
                return;
            default:
                return;
        }
    }

    void line_keyword(const Keyword& k, const Line& l, TextFile& f) {
        switch (k.id) {
            case Kw::MacroLine:
            case Kw::Let:
                return definition(l, f, k.id == Kw::Let);
            case Kw::Else:
                return else_expressions(l.value);
            case Kw::Mode:
                in_capability_ = false;
                scope_.clear();
                return mode_line(l.value);
            case Kw::Capability:
            case Kw::ExtCapability:
                return capability_line(l, k.id == Kw::ExtCapability);
            case Kw::EndCapability:
                if (!in_capability_) here(say(Msg::FindEndcapabilityAlone));
                in_capability_ = false;
                scope_.clear();
                return;
            case Kw::Datenport:
            case Kw::Indexport:
            case Kw::Baseadr: {
                if (k.id == Kw::Baseadr) in_capability_ = false, scope_.clear();
                if (k.id == Kw::Baseadr && mode_rules(mode_).check_base)
                    return mode_rules(mode_).check_base(l.value, at_, complain());
                const NumberRead r = read_hex(l.value);
                if (!r.ok) return here(say(Msg::FindBadNumber, {l.value}));
                if (k.id == Kw::Datenport) at_.data_io_port = r.value;
                else if (k.id == Kw::Indexport) at_.index_io_port = r.value;
                else at_.base = r.value, at_.membase = static_cast<uint32_t>(r.value), at_.membar = -1;
                return;
            }
            case Kw::Cachesize:
                return cachesize_line(l.value);
            case Kw::Expect:
                return expect_line(l.value);
            case Kw::For: {
                const ForRead r = read_for(l.value);
                if (!r.ok) return here(say(r.cpu ? Msg::FindForCpuForm : Msg::FindForForm, {r.bad}));
                return take_fit(r);
            }
            case Kw::Shared:
                scan_.shared = true;
                return;
            case Kw::Cr0:
                start_register(32);
                register_open_ = false;
                return;
            default:
                return;
        }
    }

    // The run ends on a capability line outside INDEX32 mode on CF8h/CFCh
    // and on an ID wider than 8 (extended: 16) bits.
    void capability_line(const Line& l, bool extended) {
        const std::string word = extended ? "EXTCAPABILITY" : "CAPABILITY";
        in_capability_ = true;
        scope_.clear();
        const auto reaches = mode_rules(mode_).reaches_functions;
        if (!reaches || !reaches(at_.index_io_port, at_.data_io_port)) here(say(Msg::FindCapabilityOutsidePci, {word}));
        const NumberRead r = read_hex(l.value);
        const int instance = r.ok ? capability_instance(r.rest) : 0;
        if (instance == 0) return here(say(Msg::FindBadNumber, {l.value}));
        char id[12];
        std::snprintf(id, sizeof id, extended ? "%04X" : "%02X", static_cast<unsigned>(r.value) & 0xFFFFu);
        scope_ = instance > 1 ? std::string(id) + ":" + std::to_string(instance) : id;
        if (static_cast<uint32_t>(r.value) > (extended ? 0xFFFFu : 0xFFu))
            here(say(Msg::FindCapabilityIdWidth, {word, l.value, extended ? "16" : "8"}));
    }

    void cachesize_line(const std::string& value) {
        int32_t kb = 0;
        if (!parse_pascal_number(value, kb)) return here(say(Msg::FindBadNumber, {value}));
        if (!cache_size_fits(kb, kFlushStart))
            here(say(Msg::FindCacheSize, {"CACHESIZE " + value}));
    }

    void mode_line(const std::string& value) {
        const std::string w = upper_case(value);
        const Keyword* m = find_keyword(w, KeywordKind::Mode);
        if (!m) return here(say(Msg::FindUnknownMode, {w, suggestion(w, {KeywordKind::Mode})}));
        const ModeRules* mode = mode_of_keyword(m->id);
        mode_ = mode ? mode->mode : INDEX32mode;
    }

    static RegisterReach no_ports() {
        RegisterReach r;
        r.index_io_port = r.data_io_port = static_cast<int32_t>(0xFFFFFFFF);
        return r;
    }

    // A mode's finding at this line.
    Complain complain() {
        return [this](Msg id, std::initializer_list<std::string_view> args) { here(say(id, args)); };
    }

    // EXPECT checks the field before it, or the register before its first
    // field; a value of another form or width is never met.
    void expect_line(const std::string& value) {
        if (!register_seen_) return here(say(Msg::FindExpectNoRegister));
        if (under_whole_msr()) return;
        const bool field = field_width_ >= 0;
        const ExpectRead r = read_expect(value, !field);
        if (!r.ok) return here(say(field ? Msg::FindExpectNotBits : Msg::FindExpectNotHex, {r.bad}));
        const int width = field ? field_width_ : reg_width_ / 4;
        for (const std::string& v : r.values)
            if (static_cast<int>(v.size()) != width)
                return here(say(field ? Msg::FindExpectFieldWidth : Msg::FindExpectRegisterWidth,
                                    {v, std::to_string(v.size()), std::to_string(width)}));
        if (!register_open_) return;
        ScannedRegister& reg = scan_.registers.back();
        if (!field) {
            reg.expect = r.values;
            reg.expect_line = line_;
        } else if (!reg.fields.empty()) {
            reg.fields.back().expect = r.values;
            reg.fields.back().expect_line = line_;
        }
    }

    void start_register(int width) {
        register_seen_ = true;
        whole_msr_ = false;
        reg_width_ = width;
        widths_ = {width};
        fields_ = 0;
        field_width_ = -1;
    }

    void index_line(const Line& l) {
        const std::string& kw = l.keyword;
        uint8_t width = 8;
        if (kw == keyword_name(Kw::Index16)) width = 16;
        else if (kw == keyword_name(Kw::Index32)) width = 32;
        else if (kw != keyword_name(Kw::Index))
            here(say(Msg::FindReadAsIndex, {kw}));
        const IndexList list = read_index_list(l.value);
        if (!list.ok) {
            here(say(Msg::FindBadIndexNumber, {list.bad_part}));
            start_register(width);
            return;
        }
        if (list.written > 4)
            here(say(Msg::FindTooManyIndexes, {std::to_string(list.written)}));
        const ModeRules& mode = mode_rules(mode_);
        if (list.whole_msr && !mode.names_byte) {
            here(say(Msg::FindBadIndexNumber, {noblank_view(std::string_view(l.value).substr(0, l.value.find('/')))}));
            start_register(width);
            return;
        }
        // the access as a write there records it
        RegisterReach r = at_;
        r.mode = mode_;
        r.width = width;
        r.byte = list.line_byte;
        RegisterAccess a;
        a.mode = mode_;
        a.index_io_port = at_.index_io_port;
        a.data_io_port = at_.data_io_port;
        a.base = at_.base;
        a.width = width;
        a.index = list.index[0];
        a.line_byte = list.line_byte;
        a.parts = list.count;
        a.in_capability = in_capability_;
        mode.record(r, a);
        if (mode.check_index) mode.check_index({a, list.index, list.count, reported_base_, complain()});
        start_register(width * list.count);
        whole_msr_ = list.whole_msr;
        // a check keeps no register: its memory stays bounded however long the file
        if (!scan_only_) return;
        scan_.index_lines.push_back(a);
        scan_.registers.push_back(ScannedRegister{{name_, line_}, scope_, list.index[0], width * list.count, l.comment, {}, {}, 0, l.keyword, std::string(noblank_view(l.value))});
        register_open_ = true;
    }

    // The bits a selection chooses, read as the run reads it; reports what it misreads.
    uint32_t selector(const std::string& selector_text) {
        const std::string m(noblank_view(selector_text));
        bool reversed = false, wide = false;
        const BitSelection s = select_bits(m, reg_width_, [&](const SelectItem& it) {
            if (it.bit >= reg_width_ && it.bit <= 31 && !wide) {
                wide = true;
                here(say(Msg::FindBitBeyondWidth, {m, std::to_string(it.bit), std::to_string(reg_width_)}));
            }
            if (it.range && it.last < it.bit && !reversed) {
                reversed = true;
                here(say(Msg::FindRangeReversed, {m, std::to_string(it.last)}));
            }
        });
        if (s.fault == SelectFault::BadNumber) {
            const std::string better = two_digit_selection(m);
            const bool mend = reg_width_ > 8 && better != m;
            here(say(Msg::FindBadBitNumber, {m, s.written, mend ? message(Msg::FindMeant, {better}) : ""}));
            return 0;
        }
        if (s.fault == SelectFault::AboveBit31) {
            here(say(Msg::FindBitAbove31, {m, s.written}));
            return 0;
        }
        if (reg_width_ <= 8 && adjacent_digits(m))
            here(say(Msg::FindDigitsAreBits, {m, std::to_string(reg_width_), std::to_string(std::popcount(s.bits))}));
        // a register of the other kind (up to 8 bits, wider) that a block not
        // taken leaves in force reads the digits otherwise
        for (const int w : widths_) {
            if ((w <= 8) == (reg_width_ <= 8)) continue;
            const BitSelection o = select_bits(m, w, [](const SelectItem&) {});
            const std::string under = message(Msg::FindUnderOtherWidth, {std::to_string(w)});
            if (o.fault == SelectFault::BadNumber) here(say(Msg::FindBadBitNumber, {m, o.written, under}));
            if (o.fault == SelectFault::AboveBit31) {
                Said said = say(Msg::FindBitAbove31, {m, o.written});
                said.text += under;
                here(said);
            }
            if (o.fault != SelectFault::None) break;
        }
        return s.bits;
    }

    // The run passes over the fields, value cases and EXPECT lines of a
    // whole MSR: it has none.
    bool under_whole_msr() {
        if (whole_msr_) here(say(Msg::FindWholeMsrField));
        return whole_msr_;
    }

    void bit_line(const Line& l) {
        if (under_whole_msr()) return;
        const std::string& kw = l.keyword;
        if (kw != keyword_name(Kw::Bit) && kw != keyword_name(Kw::BitHex))
            here(say(Msg::FindReadAsBit, {kw, lastchar(kw) == '$' ? "BIT$" : "BIT"}));
        const uint32_t sel = selector(l.value);
        if (sel & fields_) here(say(Msg::FindFieldOverlaps, {l.value}));
        fields_ |= sel;
        field_width_ = std::popcount(sel);
        cases_.clear();
        if (register_open_ && sel != 0) scan_.registers.back().fields.push_back(scanned_field(sel, l.comment));
    }

    static ScannedField scanned_field(uint32_t sel, const std::string& comment) {
        ScannedField f;
        f.bits = sel;
        std::string_view name = noblank_view(comment);
        if (name.starts_with("0/1") || name.starts_with("1/0")) {
            f.disabled = name[0];
            name = noblank_view(name.substr(3));
        }
        f.name = name;
        return f;
    }

    void value_case(const Line& l) {
        if (under_whole_msr()) return;
        std::string w = l.keyword;
        if (w[0] == '$') {
            std::string bits, failed;
            if (!hex_pattern_bits(std::string_view(w).substr(1), bits, failed))
                return here(say(Msg::FindPatternNotHex, {l.keyword, failed.substr(1)}));
            w = bits;
        }
        if (std::any_of(w.begin(), w.end(), [](char c) { return c != '0' && c != '1' && c != 'X'; })) {
            here(say(Msg::FindPatternNeverMatches, {l.keyword}));
            return expressions(l.value);
        }
        cases_.push_back(w);
        if (register_open_ && !scan_.registers.back().fields.empty())
            scan_.registers.back().fields.back().cases.push_back({w, l.value});
        if (field_width_ >= 0 && static_cast<int>(w.size()) != field_width_ &&
                   !(catch_all(w) && static_cast<int>(w.size()) < field_width_)) {
            here(say(Msg::FindPatternWidth, {l.keyword, std::to_string(w.size()), std::to_string(field_width_)}));
        }
        expressions(l.value);
    }

    // An ELSE meets the values of the field that no case before it took: its
    // expressions are evaluated with the smallest of them as X, so that a
    // division by a part of X (X>10) is passed only where the cases keep
    // it from zero.
    void else_expressions(const std::string& text) {
        if (field_width_ <= 0 || text.find('^') == std::string::npos) return expressions(text);
        expressions(text, static_cast<int32_t>(smallest_untaken()));
    }

    // Values are tried from 0 up to 2^16; a field whose cases take more
    // than these is taken at 2^16. A case takes a value by the run's own
    // test on the field's bit digits.
    uint32_t smallest_untaken() const {
        const uint32_t limit = field_width_ > 16 ? 1u << 16 : 1u << field_width_;
        std::string digits(static_cast<std::size_t>(field_width_), '0');
        for (uint32_t v = 0; v < limit; ++v) {
            for (int i = 0; i < field_width_; ++i) digits[static_cast<std::size_t>(i)] = (v >> (field_width_ - 1 - i)) & 1u ? '1' : '0';
            const auto takes = [&](const std::string& c) {
                for (std::size_t i = 0; i < c.size(); ++i)
                    if (pattern_digit_fails(digits, i, c[i])) return false;
                return true;
            };
            if (std::none_of(cases_.begin(), cases_.end(), takes)) return v;
        }
        return limit;
    }

    // The '^' expressions of a meaning text, evaluated as the display would.
    // Elsewhere X is 7, as it was before the calculator ever ran.
    void expressions(std::string text, int32_t x = 7) {
        if (scan_only_) return;
        static const charset kNameEnd = make_charset(" (");
        const std::string original = text;
        for (int n = 0; n < 64; ++n) {
            std::size_t p = text.find('^');
            if (p == std::string::npos) return;
            ++p;
            std::string name = extract(text, static_cast<uint8_t>(p), kNameEnd);
            NumberBase number_base = decimal;
            if (name == "^HEX") number_base = hex;
            else if (name != "^DEZ") return here(say(Msg::FindUnknownFunction, {name, original}));
            int16_t err = 0;
            std::string r = calc(text, static_cast<uint8_t>(p), number_base, x, err);
            if (err > 0) return here(say(Msg::FindExpressionError, {original}));
            text.insert(p - 1, r);
        }
    }

    void definition(const Line& l, TextFile& f, bool let) {
        std::string s = l.value;
        const std::size_t p = s.find('=');
        if (p == std::string::npos) here(say(Msg::FindDefinitionWithoutEquals, {s}));
        // continuation lines belong to the definition and are no lines of their own
        std::string last = s;
        while (lastchar(last) == '\\' && !f.eof()) {
            end_if_asked();
            f.readline(last);
            ++line_;
            binary(last);
            s += last;
        }
        if (p == std::string::npos) return;
        s = upper_case(s);
        std::string name = s.substr(0, p);
        noblank(name);
        if (name.size() > kNameMax) name.resize(kNameMax);
        std::string body = s.substr(p + 1);
        noblank(body);
        if (let) return let_line(name);
        // stored before it runs: a call of itself is a call of a defined macro
        if (!scan_.macros.insert(name).second) reach_.clear();  // a new body: what it reaches may change
        if (scan_only_) return;
        defined(name);
        for (const Place& at : lets_[name]) let_named_like_macro(at, name);
        lets_.erase(name);
        if (blocks_.empty() && !outer_else_) sure_.insert(name);
        else if (!sure_.count(name)) {
            only_in_block_.try_emplace(name, Place{file_, line_});
            defining_branches_[name].insert(blocks_.empty() ? kOuterElse : blocks_.back().branch);
        }
        callees_ = &graph_[name];
        io_ = 0;
        body_fault_ = false;
        order_.clear();
        statements(body);
        callees_ = nullptr;
        if (body_fault_) faulty_[name] = {file_, line_};
        bodies_[name] = {io_, order_};
        run_site({name}, !blocks_.empty() || outer_else_);
        if (name == keyword_name(Kw::Open) || name == keyword_name(Kw::Close)) recorded(name);
    }

    // A fault of a statement ends every run of the macro, wherever it runs.
    void statement_fault(const Said& said) {
        here(said);
        body_fault_ = true;
    }

    // OPEN and CLOSE run while they are stored, every I/O statement recorded
    // into a sequence of six steps.
    void recorded(const std::string& name) {
        std::set<std::string> on_path;
        const int n = io_statements(name, on_path);
        if (n > kMaxSteps)
            here(say(Msg::FindSequenceTooLong, {name, std::to_string(n), std::to_string(kMaxSteps)}));
    }

    int io_statements(const std::string& name, std::set<std::string>& on_path) {
        const auto b = bodies_.find(name);
        if (b == bodies_.end() || !on_path.insert(name).second) return 0;
        int n = b->second.io;
        for (const std::string& callee : b->second.calls) n = std::min(1000, n + io_statements(callee, on_path));
        on_path.erase(name);
        return n;
    }

    // A LET line runs the macro of a command that names it, as a MACRO line
    // does, but stores no macro: a command for a macro of that name ends there.
    void let_line(const std::string& name) {
        if (scan_only_) return;
        if (scan_.macros.count(name)) let_named_like_macro({file_, line_}, name);
        else lets_[name].push_back({file_, line_});
    }

    void let_named_like_macro(const Place& at, const std::string& name) {
        add(at.file, at.line, say(Msg::FindLetNamedLikeMacro, {name}));
    }

    // Calls of the name before it was defined end the run where they stand
    // (a command for the calling macro, or the *IF line).
    void defined(const std::string& name) {
        const auto it = pending_.find(name);
        if (it == pending_.end()) return;
        for (const Place& at : it->second)
            add(at.file, at.line, say(Msg::FindMacroDefinedLater, {name, file_, std::to_string(line_)}));
        pending_.erase(it);
    }

    // A run of the macros starts here (a command for the macro at its
    // definition, or a condition line): with the definitions read so far,
    // every macro it reaches must be defined, and the calls must end.
    // A site inside a block: a macro it reaches that is defined in a block
    // may be defined there too (within_block).
    void run_site(const std::vector<std::string>& calls, bool within_block) {
        std::set<std::string> on_path, undefined, faulty;
        int deepest = 0;
        for (const std::string& name : calls) deepest = std::max(deepest, reach(name, on_path, undefined, faulty));
        for (const std::string& name : undefined) pending_[name].push_back({file_, line_});
        // a condition line is read in a block not taken as well, where a
        // macro that only a block defines may not be; a site inside a block
        // has it only from a branch it stands in (not a sibling *ELSE's)
        for (const std::string& name : on_path_all_)
            if (!sure_.count(name) && (!within_block || !in_open_branch(name))) {
                const Place& at = only_in_block_[name];
                here(say(Msg::FindMacroInBlock, {name, at.file, std::to_string(at.line)}));
            }
        on_path_all_.clear();
        for (const std::string& name : faulty) {
            const Place& at = faulty_[name];
            if (at.file != file_ || at.line != line_)
                here(say(Msg::FindMacroFails, {name, at.file, std::to_string(at.line)}));
        }
        if (deepest > kMaxCallDepth)
            here(say(Msg::FindCallsTooDeep, {std::to_string(kMaxCallDepth), calls.front()}));
    }

    bool in_open_branch(const std::string& name) const {
        const auto d = defining_branches_.find(name);
        if (d == defining_branches_.end()) return false;
        const std::set<int>& defined_in = d->second;
        if (outer_else_ && defined_in.count(kOuterElse)) return true;
        return std::any_of(blocks_.begin(), blocks_.end(), [&](const OpenBlock& b) { return defined_in.count(b.branch) > 0; });
    }

    // How deeply a call of the macro nests, kEndless for a circle; the names
    // reached that are not defined go to undefined.
    int reach(const std::string& name, std::set<std::string>& on_path, std::set<std::string>& undefined,
              std::set<std::string>& faulty) {
        constexpr int kEndless = 1 << 20;
        if (!scan_.macros.count(name)) {
            undefined.insert(name);
            return 0;
        }
        if (const auto d = reach_.find(name); d != reach_.end()) return d->second;
        if (!on_path.insert(name).second) return kEndless;
        if (faulty_.count(name)) faulty.insert(name);
        if (!sure_.count(name)) on_path_all_.insert(name);
        int deepest = 0;
        bool settled = true;  // nothing below is undefined or endless: the figure holds until a body changes
        for (const std::string& callee : graph_[name]) {
            const std::size_t before = undefined.size() + faulty.size() + on_path_all_.size();
            const int d = reach(callee, on_path, undefined, faulty);
            deepest = std::max(deepest, d);
            if (d >= kEndless || undefined.size() + faulty.size() + on_path_all_.size() != before) settled = false;
        }
        on_path.erase(name);
        deepest = std::min(kEndless, deepest + 1);
        if (settled && deepest < kEndless && !faulty_.count(name) && sure_.count(name)) reach_[name] = deepest;
        return deepest;
    }

    // A statement list as the macro interpreter runs it.
    void statements(std::string list_text) {
        std::size_t at = 0;
        for (std::string stmt = next_statement(list_text, at); !stmt.empty(); stmt = next_statement(list_text, at)) {
            end_if_asked();  // a body of many thousand statements takes a while
            statement(stmt);
        }
    }

    void statement(std::string stmt) {
        noblank(stmt);
        if (stmt.find('#') != std::string::npos) return variables(stmt);
        if (stmt[0] >= '0' && stmt[0] <= '9') return io_statement(stmt);
        name_call(stmt);
    }

    void variables(const std::string& stmt) {
        for (std::size_t i = stmt.find('#'); i != std::string::npos; i = stmt.find('#', i + 1)) {
            const char d = i + 1 < stmt.size() ? stmt[i + 1] : '\0';
            if (d < '0' || d > '9') return statement_fault(say(Msg::FindHashWithoutDigit, {stmt}));
            // entry n of a list of at most ten characters needs n - 1 commas
            if (d == '0' || static_cast<std::size_t>(2 * (d - '0') - 1) > kListMax)
                return here(say(Msg::FindVariableUnfillable, {std::string(1, d), stmt}));
            if (i + 2 < stmt.size() && stmt[i + 2] == '#') i += 2;  // the closing '#' of the reference
        }
    }

    // An I/O statement as Do_IO reads it: a register, then a mask that may
    // begin with a comparison.
    void io_statement(const std::string& stmt) {
        if (stmt == "0") return;
        const NumberRead r = read_hex(stmt);
        if (!r.ok) return statement_fault(say(Msg::FindBadStatementNumber, {stmt}));
        ++io_;
        std::string mask = r.rest;
        if (mask.compare(0, 2, "==") == 0 || mask.compare(0, 2, "<>") == 0) mask.erase(0, 2);
        const MaskRead m = read_mask(mask);
        if (!m.ok)
            statement_fault(say(Msg::FindMaskNotHex, {stmt, m.failed.substr(1)}));
    }

    void name_call(const std::string& name) {
        if (find_keyword(name, KeywordKind::Builtin) && keyword_name(Kw::Cdnw) != name) return;
        if (name.starts_with(keyword_name(Kw::Cdnw))) {
            std::string args = name.size() > 5 ? name.substr(5) : "";
            noblank(args);
            if (args.size() != 2) statement_fault(say(Msg::FindCdnwDigits, {name}));
            return;
        }
        if (callees_) callees_->insert(name);
        order_.push_back(name);
    }

    void condition_list(std::string list_text) {
        if (scan_only_) return;
        static const charset kStar = make_charset("*");
        static const charset kBlank = make_charset(" ");
        std::set<std::string> called;
        callees_ = &called;
        list_text = upper_case(list_text);
        item(extract(list_text, 1, kStar));
        while (!list_text.empty()) {
            std::string link = firstchar(list_text) == '*' ? extract(list_text, 1, kBlank) : list_text;
            if (!find_keyword(link, KeywordKind::Link)) {
                here(say(Msg::FindUnknownLink, {link, suggestion(link, {KeywordKind::Link})}));
                break;
            }
            item(extract(list_text, 1, kStar));
        }
        callees_ = nullptr;
        if (!called.empty()) run_site({called.begin(), called.end()}, false);
    }

    void item(std::string name) {
        noblank(name);
        if (name.empty()) return here(say(Msg::FindEmptyCondition));
        if (name[0] >= '0' && name[0] <= '9') return statements(name);
        name_call(name);  // a name as it stands: no variables, no I/O statement
    }

    bool scan_only_;
    bool fits_only_;  // for_line instead of interpret: the fits and SHARED only
    // a file read whole is looked through for SHARED lines too: every 's' of
    // its comments is a byte to test, so only where the run asks for them
    bool shared_too_;
    const FindingSink* out_;
    std::string file_;
    int line_ = 0;
    struct Open {
        std::string path;
        std::vector<int> includes;  // the lines of its *INCLUDEs read so far
    };
    std::vector<Open> stack_;
    std::vector<OpenBlock> blocks_;
    std::map<std::string, std::vector<Place>> lets_;  // LET lines of names no MACRO line has defined yet
    std::map<std::string, std::vector<Place>> pending_;  // calls of names not defined where they stand
    std::map<std::string, std::set<std::string>> graph_;  // the macros each macro calls, every definition
    std::set<std::string>* callees_ = nullptr;  // where the calls of the statements read now go
    std::map<std::string, int> reach_;  // how deeply each settled macro nests, while no body changes
    std::map<std::string, Place> faulty_;  // macros with a statement that ends every run of them
    std::set<std::string> sure_;  // macros defined outside every block
    bool outer_else_ = false;     // an *ELSE without *IF was read: what follows may be passed over
    std::map<std::string, Place> only_in_block_;  // the others, where first defined
    static constexpr int kOuterElse = 0;  // the lines after an *ELSE without *IF
    std::map<std::string, std::set<int>> defining_branches_;  // and the branches that define them
    int branches_ = 0;
    std::set<std::string> on_path_all_;  // macros of a site's walk that only a block defines
    struct Body {
        int io = 0;                       // its own I/O statements
        std::vector<std::string> calls;  // the macros it calls, in order, each time
    };
    std::map<std::string, Body> bodies_;  // the last definition of each macro
    int io_ = 0;                      // of the body being read
    bool body_fault_ = false;         // of the body being read
    std::vector<std::string> order_;  // of the body being read
    AccessMode mode_ = Indexmode;
    bool in_capability_ = false;  // after a CAPABILITY line, up to the end of its scope
    std::string scope_;           // its ID as --set names it (ScannedRegister::scope)
    bool register_open_ = false;  // BIT lines belong to scan_.registers.back()
    std::string name_;            // the file being read, as a run names it
    // the ports, BASEADR and a MEM base where the line stands; ports no
    // file names until it does
    RegisterReach at_ = no_ports();
    uint32_t reported_base_ = 0;
    int reg_width_ = 8;
    std::set<int> widths_{8};  // the widths the register may have where a line stands
    uint32_t fields_ = 0;
    int field_width_ = -1;  // bits of the current field; -1 before the first BIT line of a register
    bool register_seen_ = false;  // an index or CR0 line came
    bool whole_msr_ = false;      // the register is a whole MSR ("INDEX 1B:*"): it has no fields
    std::vector<std::string> cases_;  // the current field's value patterns so far, as bit digits
};

}  // namespace

FindingKind finding_kind(Msg id) {
    const auto i = static_cast<std::size_t>(id) - static_cast<std::size_t>(Msg::FindMeant);
    if (id < Msg::FindMeant || i >= std::size(kRules) || !kRules[i].rule) return {"machine-file", true};
    return {kRules[i].rule, kRules[i].ends_run};
}

bool check_description(const std::string& cfgname, const FindingSink& out, std::string* name) {
    Checker c(false, &out);
    return c.run(cfgname, name);
}

std::vector<Finding> check_description(const std::string& cfgname) {
    std::vector<Finding> found;
    std::string name;
    if (!check_description(cfgname, [&](const Finding& f) { found.push_back(f); }, &name)) found.push_back({"", 0, name});
    return found;
}

DescriptionScan scan_description(const std::string& cfgname) {
    Checker c(true, nullptr);
    c.run(cfgname, nullptr);
    return std::move(c.scan_);
}

Fits scan_fits(const std::string& cfgname) {
    Checker c(true, nullptr, true);
    c.run(cfgname, nullptr);
    return std::move(c.scan_.fits);
}

bool scan_shared(const std::string& cfgname) {
    Checker c(true, nullptr, true, true);
    c.run(cfgname, nullptr);
    return c.scan_.shared;
}

std::vector<RegisterAccess> scan_index_lines(const std::string& cfgname) { return scan_description(cfgname).index_lines; }

namespace {

// The description-file words a command file never begins a line with.
bool description_word(const std::string& kw) {
    if (firstchar(kw) == '*') return true;
    return find_keyword(kw, KeywordKind::Line) || starts_with(kw, keyword_name(Kw::Index)) ||
           starts_with(kw, keyword_name(Kw::Bit));
}

// Each command of a command file as run_next_command classifies it.
class CommandChecker {
public:
    CommandChecker(const DescriptionScan* d, const FindingSink& out) : d_(d), out_(out) {}

    bool run(const std::string& datname, std::string* tried) {
        TextFile f;
        std::string name = datname;
        OpenResult r = OpenResult::Opened;
        if (name == "-") f.open_stdin();  // DAT=-: the commands of standard input
        else r = open_file(f, name, "");
        if (tried) *tried = name;
        if (r != OpenResult::Opened) {
            if (!file_.empty())
                here(say(r == OpenResult::TooDeep ? Msg::FindDatTooDeep : Msg::FindDatMissing, {name}));
            return false;
        }
        const std::string saved_file = file_;
        const int saved_line = line_;
        file_ = f.path();
        line_ = 0;
        while (!f.eof()) {
            std::string line;
            std::size_t whole = 0;
            f.readline(line, &whole);
            ++line_;
            if (firstchar(line) == ';') continue;  // a comment line
            // a run refuses the line rather than lose the rest of the command
            if (whole > line.size()) {
                here(say(Msg::FindCommandTooLong, {std::to_string(whole)}));
                break;  // the run ends here
            }
            command(line);
        }
        file_ = saved_file;
        line_ = saved_line;
        return true;
    }

private:
    void here(const Said& said) { out_(Finding{file_, line_, said.text, said.id}); }

    // typed: the line as written; a run reads it upper-cased, but a DAT
    // file is named as typed
    void command(const std::string& typed) {
        std::string c = upper_case(typed);
        if (c.empty()) return;
        if (c.starts_with("--CPU=")) return cpu_choice(c.substr(6));
        const bool switch_form = inset(make_charset(",-/"), firstchar(c));
        if (switch_form) c.erase(0, 1);
        const std::size_t eq = c.find('=');
        std::string name = eq == std::string::npos ? c : c.substr(0, eq);
        if (eq != std::string::npos && !name.empty() && name.back() == ':') name.pop_back();
        const std::string value = eq == std::string::npos ? "" : c.substr(eq + 1);
        if (name[0] >= '0' && name[0] <= '9') return register_command(name, value);
        if (name == "DAT") {
            run(typed.substr(typed.size() - value.size()), nullptr);
            return;
        }
        if (name == "SHOW" || name == "QUIET" || name == "VERBOSE") return;
        if (name == "L2") return cache_size(value);
        macro_command(name, switch_form);
    }

    void register_command(const std::string& name, const std::string& value) {
        const NumberRead r = read_hex(name);
        if (!r.ok) return here(say(Msg::FindBadNumber, {name}));
        uint8_t line_byte = 0;
        if (!r.rest.empty()) {
            const NumberRead b = read_hex(r.rest);
            if (!b.ok) return here(say(Msg::FindBadByteNumber, {r.rest}));
            line_byte = static_cast<uint8_t>(b.value);
        }
        const std::string reg = message(Msg::RegisterName, {hexl(r.value) + "h" + (line_byte ? ":" + std::to_string(line_byte) : "")});
        int width = 0;  // unknown without the description file
        if (d_) {
            const auto& lines = d_->index_lines;
            const auto it = std::find_if(lines.begin(), lines.end(),
                                         [&](const RegisterAccess& a) { return a.index == r.value && a.line_byte == line_byte; });
            if (it == lines.end()) here(say(Msg::FindNoIndexLineSet, {reg}));
            else width = it->width * it->parts;
        }
        if (value.empty()) return;
        // without the description file the widest register: only what no register takes
        const std::string why = refused_value(value, width, reg).text;
        if (!why.empty()) return here(say(Msg::FindEndsTheRun, {why}));
        if (!is_value(value[0]))
            here(say(Msg::FindNotAValue, {value}));
    }

    // Whether the CPUs are online only the machine knows.
    void cpu_choice(const std::string& value) {
        std::vector<int> cpus;
        if (value != "ALL" && !parse_cpu_list(value, kMaxCpus, cpus))
            here(say(Msg::FindCpuChoice, {value}));
    }

    void cache_size(const std::string& value) {
        int32_t kb = 0;
        if (!parse_pascal_number(value, kb) || !cache_size_fits(kb, kFlushStart))
            here(say(Msg::FindCacheSize, {"L2=" + value}));
    }

    void macro_command(const std::string& name, bool switch_form) {
        std::string macro = name;
        if (macro.size() > 20) macro.resize(20);
        if (d_ && d_->macros.count(macro)) return;
        if (switch_form && (name == "Q" || name == "DEBUG"))
            return here(say(d_ ? Msg::FindSwitchAsUndefinedMacro : Msg::FindSwitchAsMacro, {name}));
        if (switch_form) return here(say(d_ ? Msg::FindNoSwitchNoMacro : Msg::FindNoSwitch, {name}));
        if (!d_) return;
        std::string hint;
        if (read_hex(name).ok) hint = message(Msg::FindMeant, {message(Msg::RegisterName, {"0" + name})});
        here(say(Msg::FindMacroNotDefined, {macro, hint}));
    }

    const DescriptionScan* d_;
    const FindingSink& out_;
    std::string file_;
    int line_ = 0;
};

}  // namespace

bool is_command_file(const std::string& path) {
    TextFile f;
    std::string name = path;
    if (open_file(f, name, "") != OpenResult::Opened) return false;  // as DAT= opens it: no extension added
    bool any = false;
    while (!f.eof()) {
        std::string line;
        f.readline(line);
        if (firstchar(line) == ';') continue;
        const std::string kw = upper_case(std::string(split_statement(line).keyword));
        if (kw.empty()) continue;
        if (description_word(kw)) return false;
        // a command has no blank before its value: a line with one is a
        // description line, if one outside the language
        const std::string_view head = std::string_view(line).substr(0, line.find('='));
        if (head.find_first_of(" \t") != std::string_view::npos) return false;
        any = true;
    }
    return any;
}

bool check_commands(const std::string& datname, const DescriptionScan* description, const FindingSink& out,
                    std::string* name) {
    return CommandChecker(description, out).run(datname, name);
}
