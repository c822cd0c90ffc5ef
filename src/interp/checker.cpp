#include "interp/checker.h"

#include <algorithm>
#include <bit>
#include <set>

#include "CALCUNIT/calcunit.h"
#include "STRUNIT/strunit.h"
#include "UTILITY/utility.h"
#include "grammar/keywords.h"
#include "interp/lineinterp.h"
#include "platform/textfile.h"

namespace {

constexpr std::size_t kLineMax = 255;
constexpr std::size_t kListMax = 10;  // a command's value part, and so its variable list
constexpr std::size_t kNameMax = 20;  // a macro name is cut to this
constexpr int kIncludeDepth = 32;

bool starts_with(const std::string& s, std::string_view p) { return s.compare(0, p.size(), p) == 0; }

std::string hex2(unsigned char c) { return Hexbyte(c) + "h"; }

// Str2Zahl without its fatal end: false where a run ends with the number error.
bool number_ok(std::string x, int32_t& v, std::string* rest = nullptr) {
    if (lastchar(x) == 'H' || lastchar(x) == 'h') {
        x.pop_back();
        x.insert(0, 1, '$');
    }
    std::size_t colon = x.find(':');
    if (rest) *rest = colon == std::string::npos ? "" : x.substr(colon + 1);
    if (colon != std::string::npos) x.resize(colon);
    noblank(x);
    if (lastchar(x) == 'H') x.pop_back();
    return parse_pascal_number(x, v);
}

// gethex without its fatal end.
bool hex_ok(std::string x, int32_t& v, std::string* rest = nullptr) {
    noblank(x);
    if (firstchar(x) == '$') x.erase(0, 1);
    if (lastchar(x) != 'H' && lastchar(x) != 'h') x.push_back('H');
    return number_ok(x, v, rest);
}

// X alone (or X's, or '$' alone) matches every value of a wider field: a catch-all.
bool catch_all(const std::string& pattern_bits) {
    return pattern_bits.find_first_not_of('X') == std::string::npos;
}

bool hex_digit_or_x(char c) {
    return hex_digit_value(c) < 16 || c == 'X' || c == 'x';
}

// Edit distance with transpositions, for the nearest keyword.
int distance(std::string_view a, std::string_view b) {
    std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = static_cast<int>(i);
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// " (gemeint: NAME?)" for the nearest entry of the kinds, or nothing.
std::string suggestion(const std::string& word, std::initializer_list<KeywordKind> kinds) {
    std::string_view best;
    int best_d = 3;
    for (const Keyword& k : language_keywords()) {
        if (std::find(kinds.begin(), kinds.end(), k.kind) == kinds.end()) continue;
        int d = distance(word, k.name);
        if (d < best_d) {
            best_d = d;
            best = k.name;
        }
    }
    return best.empty() ? "" : " (gemeint: " + std::string(best) + "?)";
}

// The keyword (upper case) and the value of a line.
struct Line {
    std::string keyword, value;
};

struct OpenBlock {
    std::string file;
    int line;
    uint32_t fields;  // the register's fields when the block opened
};

struct MacroCall {
    std::string name, file;
    int line;
};

class Checker {
public:
    explicit Checker(bool scan_only) : scan_only_(scan_only) {}

    void run(const std::string& cfgname) {
        read_file(cfgname, "", 0, 0);
        for (const OpenBlock& b : blocks_) add(b.file, b.line, "*IF ohne *ENDIF");
        for (const MacroCall& c : calls_)
            if (!macros_.count(c.name)) add(c.file, c.line, "Macro " + c.name + " wird aufgerufen, ist aber nirgends definiert");
        std::stable_sort(findings_.begin(), findings_.end(), [&](const Finding& a, const Finding& b) {
            return a.file == b.file ? a.line < b.line : order(a.file) < order(b.file);
        });
    }

    std::vector<Finding> findings_;
    std::vector<RegisterAccess> index_lines_;

private:
    void add(const std::string& file, int line, const std::string& text) { findings_.push_back({file, line, text}); }
    void here(const std::string& text) { add(file_, line_, text); }
    std::size_t order(const std::string& file) const {
        return static_cast<std::size_t>(std::find(files_.begin(), files_.end(), file) - files_.begin());
    }

    // Opens as the reader does: the name written, else beside the program.
    bool open(TextFile& f, std::string name) {
        PathParts p = fsplit(name);
        if (p.ext.empty()) p.ext = ".CFG";
        if (f.open(p.dir + p.name + p.ext)) return true;
        return f.open(fsplit(program_path()).dir + p.name + p.ext);
    }

    void read_file(const std::string& name, const std::string& from, int from_line, int depth) {
        TextFile f;
        if (!open(f, name)) {
            PathParts p = fsplit(name);
            if (p.ext.empty()) p.ext = ".CFG";
            if (from.empty()) add("", 0, p.dir + p.name + p.ext);
            else add(from, from_line, "*INCLUDE-Datei " + p.dir + p.name + p.ext + " nicht gefunden");
            return;
        }
        if (depth > kIncludeDepth || std::count(stack_.begin(), stack_.end(), f.name())) {
            add(from, from_line, "*INCLUDE " + f.name() + " schlie\xE1t sich selbst ein");
            return;
        }
        if (std::find(files_.begin(), files_.end(), f.name()) == files_.end()) files_.push_back(f.name());
        stack_.push_back(f.name());
        const std::string saved_file = file_;
        const int saved_line = line_;
        file_ = f.name();
        line_ = 0;
        std::string line;
        do {
            std::size_t whole = 0;
            f.readline(line, &whole);
            ++line_;
            if (whole > kLineMax) here("Zeile l\x84nger als 255 Zeichen (" + std::to_string(whole) + "), der Rest wird nicht gelesen");
            binary(line);
            if (!line.empty()) interpret(line, f, depth);
        } while (!f.eof());
        stack_.pop_back();
        file_ = saved_file;
        line_ = saved_line;
    }

    void binary(const std::string& line) {
        for (unsigned char c : line)
            if (c < 0x20 && c != '\t') {
                here("Bin\x84rzeichen " + hex2(c) + " in der Zeile");
                return;
            }
    }

    void interpret(const std::string& zeile, TextFile& f, int depth) {
        const SplitLine v = split_statement(zeile);
        const Line l{upstr(std::string(v.keyword)), std::string(v.value)};
        const std::string& kw = l.keyword;
        if (firstchar(kw) == '*') return block_line(l, depth);
        if (const Keyword* k = find_keyword(kw, KeywordKind::Line)) return line_keyword(*k, l, f);
        if (starts_with(kw, keyword_name(Kw::Index))) return index_line(l);
        if (starts_with(kw, keyword_name(Kw::Bit))) return bit_line(l);
        if (kw.empty()) return;
        const char c = kw[0];
        if (c == '$' || c == '0' || c == '1' || c == 'X') return value_case(l);
        here("unbekanntes Schl\x81sselwort " + kw + suggestion(kw, {KeywordKind::Line, KeywordKind::Prefix}) +
             ", die Zeile wird \x81" "bergangen");
    }

    void block_line(const Line& l, int depth) {
        const Keyword* k = find_keyword(l.keyword, KeywordKind::Block);
        if (!k) {
            here("unbekanntes Schl\x81sselwort " + l.keyword + suggestion(l.keyword, {KeywordKind::Block}) +
                 " beendet den Lauf (Falsche Kondition)");
            return;
        }
        switch (k->id) {
            case Kw::Include: {
                std::string name = l.value;
                if (name.size() > 79) name.resize(79);
                read_file(name, file_, line_, depth + 1);
                return;
            }
            case Kw::If:
                condition_list(l.value);
                blocks_.push_back({file_, line_, fields_});
                return;
            case Kw::ElseIf:
            case Kw::BlockElse:
                if (k->id == Kw::ElseIf) condition_list(l.value);
                if (blocks_.empty()) here(l.keyword + " ohne *IF: alle folgenden Zeilen werden \x81" "bergangen");
                else fields_ = blocks_.back().fields;  // each branch describes the register afresh
                return;
            case Kw::EndIf:
                if (blocks_.empty()) here("*ENDIF ohne *IF beendet den Lauf");
                else blocks_.pop_back();
                return;
            default:
                return;
        }
    }

    void line_keyword(const Keyword& k, const Line& l, TextFile& f) {
        int32_t v;
        switch (k.id) {
            case Kw::MacroLine:
            case Kw::Let:
                return definition(l, f, k.id == Kw::Let);
            case Kw::Else:
                return expressions(l.value);
            case Kw::Mode:
                return mode_line(l.value);
            case Kw::Datenport:
            case Kw::Indexport:
            case Kw::Baseadr:
                if (!hex_ok(l.value, v)) return here("ung\x81ltige Zahl \"" + l.value + "\" beendet den Lauf");
                if (k.id == Kw::Datenport) datreg_ = v;
                else if (k.id == Kw::Indexport) indexreg_ = v;
                else base_ = v;
                return;
            case Kw::Cachesize:
                if (!parse_pascal_number(l.value, v)) here("ung\x81ltige Zahl \"" + l.value + "\" beendet den Lauf");
                return;
            case Kw::Cr0:
                start_register(32, CR0reg);
                return;
            default:
                return;
        }
    }

    void mode_line(const std::string& value) {
        const std::string w = upstr(value);
        const Keyword* m = find_keyword(w, KeywordKind::Mode);
        if (!m) return here("unbekannter MODE-Wert " + w + suggestion(w, {KeywordKind::Mode}) + ", der Modus bleibt");
        switch (m->id) {
            case Kw::ModeIndex: mode_ = Indexmode; break;
            case Kw::ModeDirect: mode_ = Direct; break;
            case Kw::ModeRdmsr: mode_ = RDMSR; break;
            default: mode_ = INDEX32mode; break;
        }
    }

    void start_register(int width, modustyp mode) {
        wortbreite_ = width;
        reg_mode_ = mode;
        fields_ = 0;
        field_width_ = -1;
    }

    void index_line(const Line& l) {
        const std::string& kw = l.keyword;
        uint8_t width = 8;
        if (kw == keyword_name(Kw::Index16)) width = 16;
        else if (kw == keyword_name(Kw::Index32)) width = 32;
        else if (kw != keyword_name(Kw::Index))
            here(kw + " ist kein Schl\x81sselwort der Sprache, gelesen als INDEX (8 Bit)");
        std::string x = l.value;
        int n = 0;
        RegisterAccess a;
        a.mode = mode_;
        a.indexreg = indexreg_;
        a.datreg = datreg_;
        a.base = base_;
        a.width = width;
        bool ok = true;
        do {
            std::size_t p = x.find('/');
            std::string part = p == std::string::npos ? x : x.substr(0, p);
            noblank(part);
            int32_t v = 0;
            std::string rest;
            if (!hex_ok(part, v, &rest)) {
                here("ung\x81ltige Zahl \"" + part + "\" in der Indexzeile beendet den Lauf");
                ok = false;
            } else if (n == 0) {
                a.index = v;
                int32_t b = 0;
                if (!rest.empty() && !hex_ok(rest, b)) {
                    here("ung\x81ltige Bytenummer \"" + rest + "\" beendet den Lauf");
                    ok = false;
                }
                a.bytenr = static_cast<uint8_t>(b);
                if (mode_ == RDMSR && a.bytenr > 7)
                    here("Bytenummer " + std::to_string(a.bytenr) + " \x81" "ber 7 im Modus RDMSR: ein MSR hat die Bytes 0 bis 7");
            }
            x.erase(0, p == std::string::npos ? x.size() : p + 1);
            ++n;
            noblank(x);
        } while (!x.empty());
        if (n > 4) here("mehr als vier Indizes (" + std::to_string(n) + "), die \x81" "brigen werden nicht gelesen");
        a.parts = std::min(n, 4);
        start_register(width * a.parts, mode_);
        if (ok) index_lines_.push_back(a);
    }

    // The bits a selector chooses, as bitmuster reads it; reports what it misreads.
    uint32_t selector(const std::string& wert) {
        std::string m = wert;
        noblank(m);
        uint32_t sel = 0;
        int last = 0;
        bool range = false;
        const std::size_t len = m.size();
        std::size_t pos = 1;
        while (pos <= len) {
            if (m[pos - 1] == ',') {
                ++pos;
                continue;
            }
            while (pos < len && (m[pos - 1] == '-' || m[pos - 1] == '.')) {
                range = true;
                ++pos;
            }
            const std::size_t n = wortbreite_ < 9 ? 1 : (pos + 1 <= len ? 2 : 1);
            const std::string digits = m.substr(pos - 1, n);
            int32_t bit = 0;
            if (!number_ok(digits, bit) || bit < 0) {
                here("Bitauswahl \"" + m + "\": ung\x81ltige Bitnummer \"" + digits + "\" beendet den Lauf");
                return 0;
            }
            pos += n;
            if (bit > 31) {
                here("Bitauswahl \"" + m + "\": Bit " + std::to_string(bit) + " \x81" "ber 31 beendet den Lauf");
                return 0;
            }
            if (bit >= wortbreite_)
                here("Bitauswahl \"" + m + "\": Bit " + std::to_string(bit) + " jenseits der Registerbreite von " +
                     std::to_string(wortbreite_) + " Bit");
            if (range && last < bit)
                here("Bitauswahl \"" + m + "\": Bereich verkehrt herum, gew\x84hlt wird nur Bit " + std::to_string(last));
            if (range) {
                for (int b = last; b >= bit; --b) sel |= 1u << b;
            } else {
                sel |= 1u << bit;
            }
            last = bit;
            range = false;
        }
        return sel;
    }

    void bit_line(const Line& l) {
        const std::string& kw = l.keyword;
        if (kw != keyword_name(Kw::Bit) && kw != keyword_name(Kw::BitHex))
            here(kw + " ist kein Schl\x81sselwort der Sprache, gelesen als " + (lastchar(kw) == '$' ? "BIT$" : "BIT"));
        const uint32_t sel = selector(l.value);
        if (sel & fields_) here("Bitfeld \"" + l.value + "\" \x81" "berlappt ein fr\x81heres Feld des Registers");
        fields_ |= sel;
        field_width_ = std::popcount(sel);
    }

    void value_case(const Line& l) {
        std::string w = l.keyword;
        bool hex_form = w[0] == '$';
        if (hex_form) {
            std::string bits;
            for (std::size_t i = 1; i < w.size(); ++i) {
                if (!hex_digit_or_x(w[i])) {
                    here("Wertmuster " + l.keyword + ": \"" + w[i] + "\" ist keine Hexziffer, beendet den Lauf");
                    return;
                }
                int32_t d = 0;
                number_ok(std::string("$") + w[i], d);
                bits += w[i] == 'X' || w[i] == 'x' ? std::string("XXXX") : wbinx(d, 4);
            }
            w = bits;
        }
        if (std::any_of(w.begin(), w.end(), [](char c) { return c != '0' && c != '1' && c != 'X'; })) {
            here("Wertmuster " + l.keyword + " enth\x84lt andere Zeichen als 0, 1 und X und passt nie");
        } else if (field_width_ >= 0 && static_cast<int>(w.size()) != field_width_ &&
                   !(catch_all(w) && static_cast<int>(w.size()) < field_width_)) {
            here("Wertmuster " + l.keyword + " hat " + std::to_string(w.size()) + " Stellen, das Bitfeld " +
                 std::to_string(field_width_));
        }
        expressions(l.value);
    }

    // The '^' expressions of a meaning text, evaluated as the display would.
    void expressions(std::string text) {
        if (scan_only_) return;
        static const charset kNameEnd = make_charset(" (");
        const std::string original = text;
        for (int n = 0; n < 64; ++n) {
            std::size_t p = text.find('^');
            if (p == std::string::npos) return;
            ++p;
            std::string name = extract(text, static_cast<uint8_t>(p), kNameEnd);
            rechtyp erg = dez;
            if (name == "^HEX") erg = hex;
            else if (name != "^DEZ") return here("unbekannte Funktion " + name + " beendet den Lauf (Code 66): " + original);
            int16_t err = 0;
            std::string r = calc(text, static_cast<uint8_t>(p), erg, err);
            if (err > 0) return here("Fehler im Rechenausdruck beendet den Lauf (Code 65): " + original);
            text.insert(p - 1, r);
        }
    }

    void definition(const Line& l, TextFile& f, bool let) {
        std::string s = l.value;
        const std::size_t p = s.find('=');
        if (p == std::string::npos) here("Definition ohne '=' beendet den Lauf: " + s);
        // continuation lines belong to the definition and are no lines of their own
        std::string last = s;
        while (lastchar(last) == '\\' && !f.eof()) {
            f.readline(last);
            ++line_;
            binary(last);
            s += last;
        }
        if (p == std::string::npos || scan_only_) return;
        s = upstr(s);
        std::string name = s.substr(0, p);
        noblank(name);
        if (name.size() > kNameMax) name.resize(kNameMax);
        std::string body = s.substr(p + 1);
        noblank(body);
        if (let) return;
        macros_.insert(name);
        statements(body);
    }

    // A statement list as the macro interpreter runs it.
    void statements(std::string liste) {
        static const charset kSeparators = make_charset("*,;");
        for (;;) {
            std::string stmt = extract(liste, 1, kSeparators);
            if (firstchar(liste) == ',' || firstchar(liste) == ';') liste.erase(0, 1);
            if (stmt.empty()) return;
            statement(stmt);
        }
    }

    void statement(std::string stmt) {
        noblank(stmt);
        if (stmt.find('#') != std::string::npos) return variables(stmt);
        if (inset(make_charset("0123456789"), firstchar(stmt))) return io_statement(stmt);
        name_call(stmt);
    }

    void variables(const std::string& stmt) {
        for (std::size_t i = stmt.find('#'); i != std::string::npos; i = stmt.find('#', i + 1)) {
            const char d = i + 1 < stmt.size() ? stmt[i + 1] : '\0';
            if (d < '0' || d > '9') return here("\"#\" ohne Ziffer in " + stmt + " beendet den Lauf (Code 20)");
            // entry n of a list of at most ten characters needs n - 1 commas
            if (d == '0' || static_cast<std::size_t>(2 * (d - '0') - 1) > kListMax)
                return here("Variable #" + std::string(1, d) + " in " + stmt + ": keine Liste eines Befehls kann sie f\x81llen");
            if (i + 2 < stmt.size() && stmt[i + 2] == '#') i += 2;  // the closing '#' of the reference
        }
    }

    void io_statement(const std::string& stmt) {
        if (stmt == "0") return;
        int32_t v;
        std::string mask;
        if (!hex_ok(stmt, v, &mask)) return here("ung\x81ltige Zahl in der Anweisung " + stmt + " beendet den Lauf");
        if (mask.compare(0, 2, "==") == 0 || mask.compare(0, 2, "<>") == 0) mask.erase(0, 2);
        noblank(mask);
        if (firstchar(mask) == '%') mask.erase(0, 1);
        if (firstchar(mask) != '$') return;
        for (std::size_t i = 1; i < mask.size(); ++i)
            if (!hex_digit_or_x(mask[i])) return here("Hexmaske der Anweisung " + stmt + ": \"" + mask[i] + "\" ist keine Hexziffer, beendet den Lauf");
    }

    void name_call(const std::string& name) {
        if (find_keyword(name, KeywordKind::Builtin) && keyword_name(Kw::Cdnw) != name) return;
        if (name.compare(0, 4, keyword_name(Kw::Cdnw)) == 0) {
            std::string args = name.size() > 5 ? name.substr(5) : "";
            noblank(args);
            if (args.size() != 2) here("CDNW ohne zwei Ziffern beendet den Lauf: " + name);
            return;
        }
        calls_.push_back({name, file_, line_});
    }

    void condition_list(std::string liste) {
        if (scan_only_) return;
        static const charset kStar = make_charset("*");
        static const charset kBlank = make_charset(" ");
        liste = upstr(liste);
        item(extract(liste, 1, kStar));
        while (!liste.empty()) {
            std::string link = firstchar(liste) == '*' ? extract(liste, 1, kBlank) : liste;
            if (!find_keyword(link, KeywordKind::Link))
                return here("unbekannte Verkn\x81pfung " + link + suggestion(link, {KeywordKind::Link}) + " beendet den Lauf");
            item(extract(liste, 1, kStar));
        }
    }

    void item(std::string name) {
        noblank(name);
        if (name.empty()) return here("leerer Eintrag in der Bedingung beendet den Lauf (Code 11)");
        if (inset(make_charset("0123456789"), firstchar(name))) return statements(name);
        statement(name);
    }

    bool scan_only_;
    std::string file_;
    int line_ = 0;
    std::vector<std::string> files_, stack_;
    std::vector<OpenBlock> blocks_;
    std::set<std::string> macros_{"FLUSH"};
    std::vector<MacroCall> calls_;
    modustyp mode_ = Indexmode, reg_mode_ = Indexmode;
    int32_t indexreg_ = static_cast<int32_t>(0xFFFFFFFF), datreg_ = static_cast<int32_t>(0xFFFFFFFF), base_ = 0;
    int wortbreite_ = 8;
    uint32_t fields_ = 0;
    int field_width_ = -1;  // bits of the current field; -1 before the first BIT line of a register
};

}  // namespace

std::vector<Finding> check_description(const std::string& cfgname) {
    Checker c(false);
    c.run(cfgname);
    return c.findings_;
}

std::vector<RegisterAccess> scan_index_lines(const std::string& cfgname) {
    Checker c(true);
    c.run(cfgname);
    return c.index_lines_;
}
