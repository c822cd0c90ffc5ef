/*
 * Takes the user's answer after a register has been shown: go on, toggle a display option, pick
 * another index or write a new value. checktaste puts the settings noted by
 * remember_shown_register in force, so that note has to be taken first. step then gets an answer
 * string from the keyboard or from g.wertstr. An empty answer lets the run go on, "N" asks again,
 * and one that starts like a number is written with setreg. Outside quiet mode that write, like
 * the remaining answers, ends in a rewind of the current file.
 */
#include "display/editor.h"

#include "EDIT/edit.h"
#include "STRUNIT/strunit.h"
#include "UTILITY/utility.h"
#include "display/bitdisplay.h"
#include "fatal/fatal.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/textfile.h"
#include "regs/access.h"
#include "regs/parse.h"

namespace {

const char kPrompt[] = " >> CR:Cont, ESC:halt, S,M:Display, I:Index, ?:Help, P,%,$:Pattern/Bin/Hex";
// Marks a supplied answer as carried out. It has to be a one-character string, because an empty
// g.wertstr means that no answer was supplied.
const char kUsed = '\0';

std::string hex_entry() {
    con().writeln();
    con().write("Eingabe in Hex, aktuell: $");
    std::string aus;
    bool changed;
    Editline(whex(getregx(), g.wortbreite), g.Hexzahl, aus, changed);
    return changed ? aus : "R";
}

std::string bin_entry() {
    con().writeln();
    con().write("Eingabe Bin\x84r, aktuell: %");
    std::string aus;
    bool changed;
    Editline(wbinx(getregx(), g.wortbreite), make_charset("01"), aus, changed);
    // The '%' makes write_value take the digits as bits; without it "101" would go to gethex.
    return changed ? "%" + aus : "R";
}

// "765:=101": the lowest selected bit gets the last digit; selected bits
// left without a digit 0 or 1 keep their value.
std::string pattern_entry() {
    con().writeln();
    con().write("Eingabeform: Bit(s):=Wert  :");
    std::string line;
    con().readline(line);
    if (line.empty()) return "R";
    std::size_t sep = line.find(":=");
    std::size_t after = sep + 2;
    if (sep == std::string::npos) {
        sep = line.find('=');
        after = sep + 1;
    }
    int32_t bit = 0;
    std::string wstr;
    if (sep != std::string::npos) {
        bit = bitmuster(line.substr(0, sep));
        wstr = line.substr(after);
        noblank(wstr);
    }
    // Bit i stands at position 32 - i, behind the '%'. For 765:=101 the loop goes upwards from bit
    // 5, which gets the last 1, then bit 6 gets 0 and bit 7 gets 1. Without a separator no bit is
    // selected and the pattern stays all x.
    std::string instr = "%" + std::string(32, 'x');
    for (int i = 0; i < 32; ++i) {
        if (!(static_cast<uint32_t>(bit) & (1u << i))) continue;
        char d = lastchar(wstr);
        if (!wstr.empty()) wstr.pop_back();
        instr[static_cast<std::size_t>(32 - i)] = (d == '0' || d == '1') ? d : 'x';
    }
    return instr;
}

// Reads one key at the prompt and acts on it; returns the answer.
std::string prompt_key(bool& index_typed) {
    Console& c = con();
    c.write(kPrompt);
    int k = c.readkey();
    if (k >= 'a' && k <= 'z') k -= 'a' - 'A';
    switch (k) {
        case 0:
            // The key arrives as two codes; the second is read here so that it is not taken for
            // the next key.
            c.readkey();
            return "";
        case 27:
        case 'Q':
            c.restore_start_attr();
            leave_program(0);
        case 'I':
        case '/': {
            c.writeln();
            c.write("neuer Index:$");
            std::string line;
            c.readline(line);
            if (upstr(line) == "CR0") {
                // Holds only until ShownRegister restores the mode; restart copies it to g.smode
                // before that.
                g.aktmodus = CR0reg;
            } else {
                GetIndex(line);
                index_typed = true;
            }
            return "R";
        }
        case '?':
            help();
            return "N";
        case 'R':
            return "R";
        case 'O':
            g.debugO = !g.debugO;
            return "O";
        case 'S':
            g.showall = !g.showall;
            return "S";
        case 'M':
            g.Rangemode = !g.Rangemode;
            return "R";
        case 'H':
        case '$':
            return hex_entry();
        case '%':
        case '&':
        case 'B':
            return bin_entry();
        case 'P':
            return pattern_entry();
        case 'X':
            mach().breakpoint();
            return "R";
        default:
            return "";
    }
}

// The command answers "R", "S" and "O" must stay outside this set, or step would write them as
// values.
bool is_value(char f) {
    return f == '$' || f == '%' || f == '&' || inset(g.dezzahl, f) || (f >= 'A' && f <= 'F') || (f >= 'a' && f <= 'f');
}

void write_value(std::string instr) {
    if (instr[0] == '&') instr[0] = '%';
    uint32_t neuwert;
    if (instr[0] == '%') {
        std::string mask = instr.substr(1);
        int32_t andmask, ormask;
        uint8_t width;
        interpretBitStr(mask, andmask, ormask, width);
        // Bits set in andmask keep their present value, and bits set in ormask become 1.
        neuwert = static_cast<uint32_t>((getregx() & andmask) | ormask);
    } else {
        neuwert = static_cast<uint32_t>(gethex(instr));
    }
    for (int i = 0; i < g.indexkomb; ++i) {
        setreg(g.index[static_cast<std::size_t>(i)], static_cast<int32_t>(neuwert), false);
        // The next index gets the next higher part: with 8-bit ports, 0x1234 leaves 0x12 for the
        // second index. Shifting a 32-bit value by 32 or more is undefined, hence the 0.
        neuwert = g.Portbreite >= 32 ? 0 : neuwert >> g.Portbreite;
    }
}

void restart(bool index_typed) {
    g.sindex = g.index[0];
    g.sbytenr = g.bytenr;
    // A typed index wins even when the register shown was CR0.
    g.smode = g.aktmodus == CR0reg && !index_typed ? CR0reg : Indexmode;
    if (g.debugD) Writedatname("###Reset: ", *g.aktset);
    g.aktset->rewind();
    g.skip = true;
}

RegContext current_context() {
    // The values are matched to the members by position, so their order must follow RegContext. A
    // setting added here is needed in set_context too.
    return RegContext{g.aktmodus, g.Portbreite, g.wortbreite, g.aktbytenr, g.base, g.indexreg, g.datreg};
}

void set_context(const RegContext& c) {
    g.aktmodus = c.aktmodus;
    g.Portbreite = c.Portbreite;
    g.wortbreite = c.wortbreite;
    g.aktbytenr = c.aktbytenr;
    g.base = c.base;
    g.indexreg = c.indexreg;
    g.datreg = c.datreg;
}

// Puts the shown register's settings in force for the step and the
// settings of the file position back afterwards.
struct ShownRegister {
    // Initialised before the constructor body runs, so it holds the file position's settings and
    // not those of g.shown.
    RegContext saved = current_context();
    ShownRegister() { set_context(g.shown); }
    ~ShownRegister() { set_context(saved); }
};

// One interactive step, or the execution of a pre-supplied answer.
void step() {
    std::string instr;
    bool index_typed = false;
    do {
        if (!g.quietmode) con().writeln();
        if (g.wertstr == "\x1b") {
            con().restore_start_attr();
            leave_program(0);
        }
        // With redirected output and no supplied answer, instr stays empty and the step ends below
        // without asking.
        if (!g.umleitung && g.wertstr.empty()) instr = prompt_key(index_typed);
        if (!g.wertstr.empty()) {
            instr = g.wertstr;
            g.wertstr = std::string_view(&kUsed, 1);
        }
        if (instr.empty()) return;
    } while (instr == "N");
    if (is_value(instr[0])) write_value(instr);
    // Quiet mode shows nothing again, so the command counts as done at once. Otherwise the rewind
    // follows, and checktaste reports it done when it next finds the used mark.
    if (g.quietmode) {
        g.macrook = true;
        return;
    }
    restart(index_typed);
}

}  // namespace

void remember_shown_register() { g.shown = current_context(); }

void checktaste() {
    if (g.wertstr.size() == 1 && g.wertstr[0] == kUsed) {
        g.macrook = true;
        return;
    }
    ShownRegister in_force;
    step();
}

void help() {
    static const char* const lines[] = {
        "S         : Toggle Display: Bedeutung  aller Bits / nur aktives Bit ",
        "M         : Toggle Pattern: Bitmuster oder Bit-Liste",
        "R         : Repeat, Wiederholung ",
        "%bb..     : (oder Bbb Eingabe bin\x84r mit 8, 16 oder 32 Bits",
        "&         : ebenso, da % nicht batchtauglich",
        "$nn       : (oder Hnn Eingabe in Hex",
        "Pnnn:=bbb : Pattern, Eingabe mit Bitnummer(n):=bbb, z.B. 765:=101",
        "Inn       : (oder /nn), neuer Index",
        "?         : help",
        "Q, ESC    : halt",
        "CR        :(oder sonst) weiter",
    };
    con().writeln();
    for (const char* l : lines) con().writeln(l);
}

void WriteIndex() {
    for (int i = 0; i < g.indexkomb; ++i) {
        if (i > 0) con().write('/');
        con().write(hexl(g.index[static_cast<std::size_t>(i)]) + "h");
    }
}

void GetIndex(std::string x) {
    int n = 0;
    // The body runs at least once, so even an empty text yields one index. "10/11" gives two, and
    // a trailing '/' adds none.
    do {
        std::size_t p = x.find('/');
        std::string part = p == std::string::npos ? x : x.substr(0, p);
        noblank(part);
        const int32_t v = gethex(part);
        if (n < 4) g.index[static_cast<std::size_t>(n)] = v;  // parts beyond four are read and dropped
        if (n == 0) g.bytenr = g.rest.empty() ? 0 : static_cast<uint8_t>(gethex(g.rest));
        x.erase(0, p == std::string::npos ? x.size() : p + 1);
        ++n;
        noblank(x);
    } while (!x.empty());
    // Capped at four, because the loops over g.index in WriteIndex and write_value run up to this
    // count.
    g.indexkomb = static_cast<int16_t>(n < 4 ? n : 4);
}
