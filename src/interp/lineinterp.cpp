#include "interp/lineinterp.h"

#include "NOLIMIT2/nolimit2.h"
#include "STRUNIT/strunit.h"
#include "UTILITY/utility.h"
#include "display/bitdisplay.h"
#include "display/editor.h"
#include "fatal/fatal.h"
#include "interp/condition.h"
#include "interp/indexline.h"
#include "interp/state.h"
#include "macro/macrolist.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "regs/access.h"
#include "regs/parse.h"

namespace {

// Keyword, value and comment of the current line.
void split_line() {
    const std::string_view z = g.zeile.view();
    const std::size_t semi = z.find(';');
    const std::string_view stmt = noblank_view(z.substr(0, semi));
    g.komment = semi == std::string_view::npos ? std::string_view() : z.substr(semi + 1);
    const std::size_t eq = stmt.find('='), bl = stmt.find(' ');
    const std::size_t sep = eq < bl ? eq : bl;
    g.wastun = noblank_view(stmt.substr(0, sep));
    g.wastun.edit(upcase);
    g.wert = sep == std::string_view::npos ? std::string_view() : noblank_view(stmt.substr(sep + 1));
}

void debug_echo() {
    Console& c = con();
    c.writeln();
    c.textcolor(14);
    c.write("##");
    c.write_num(g.zeilnr, 3);
    c.write(' ');
    c.write_bool(!g.skip, 6);
    c.write_num(g.conditionstackptr, 3);
    c.write_bool(g.conditionstack[static_cast<std::size_t>(g.conditionstackptr)], 6);
    c.write(' ');
    c.writeln(g.zeile.str());
    c.textcolor(g.noco);
    if (!g.debugW) return;
    int k = c.readkey();
    if (k >= 'a' && k <= 'z') k -= 'a' - 'A';
    if (k == 'B') mach().breakpoint();
    else if (k == 27 || k == 'Q') leave_program(0);
}

bool conditions_hold() {
    for (int i = 0; i <= g.conditionstackptr; ++i)
        if (!g.conditionstack[static_cast<std::size_t>(i)]) return false;
    return true;
}

void else_line() {
    if (g.skip || !(g.casecount == 0 || g.showall)) return;
    if (!g.field_hidden) {
        if (g.showall) g.wert = " ELSE " + g.wert.str();
        if (!g.quietmode) {
            expand_expressions();
            WriteWert(g.wert, g.casecount == 0);
        }
    }
    g.casecount = 0;
}

void mode_line() {
    std::string w = upstr(g.wert);
    if (w == "INDEX") g.modus = Indexmode;
    else if (w == "DIRECT") g.modus = Direct;
    else if (w == "RDMSR") g.modus = RDMSR;
    else if (w == "INDEX32") g.modus = INDEX32mode;
    g.aktmodus = g.modus;
}

void cachesize_line() {
    if (g.cachesize != 0) return;
    g.cachesize = Cachesize_kb(g.wert);
    if (g.cachesize > 256) setbig(static_cast<uint16_t>(g.cachesize / 32));
}

void cr0_line() {
    if (!g.skip) {
        checktaste();
        // a restart finds CR0 from the top of the file, not at this line again
        if (g.macrook || g.skip) return;
    }
    if (g.skip && g.smode == CR0reg) {
        g.skip = false;
        g.jump_to = "";
    }
    if (g.skip) return;
    Console& c = con();
    c.writeln();
    c.textcolor(2);
    c.write("CR0");
    c.textcolor(g.hico);
    if (virtuell()) c.write(" skipped im Virtuellen Modus");
    c.textcolor(g.noco);
    g.Portbreite = 32;
    g.wortbreite = 32;
    g.indexkomb = 1;
    g.aktmodus = CR0reg;
    remember_shown_register();
    g.aktwertatindex = getreg(0);
}

void comment_line() {
    con().writeln();
    if (g.komment.view().starts_with("**********")) con().write(std::string(static_cast<std::size_t>(g.sterne), '*'));
    else con().write(g.komment.str());
}

}  // namespace

void InterpretZeile(Str255& includedat) {
    includedat = "";
    con().textcolor(g.noco);
    split_line();
    if (g.debugZ) debug_echo();
    const std::string_view kw = g.wastun.view();
    if (kw.starts_with('*')) {
        if (kw == "*INCLUDE") includedat = g.wert;
        else InterpretKondition();
        return;
    }
    if (!conditions_hold()) return;
    if (kw == "EXIT") {
        con().writeln();
        con().writeln(g.wert.str());
        leave_program(0);
    }
    if (kw == "MACRO") return Store_macro(g.wert, Macro);
    if (kw == "LET") return Store_macro(g.wert, Let);
    if (kw == "NAME") {
        g.chipname = g.wert;
        return;
    }
    if (kw == "ELSE") return else_line();
    if (kw == "MODE") return mode_line();
    if (kw == "DATENPORT") {
        g.datreg = gethex(g.wert);
        return;
    }
    if (kw == "INDEXPORT") {
        g.indexreg = gethex(g.wert);
        return;
    }
    if (kw == "BASEADR") {
        g.base = gethex(g.wert);
        return;
    }
    if (kw == "CACHESIZE") return cachesize_line();
    if (kw == "CR0") return cr0_line();
    if (kw.starts_with("INDEX")) return InterpretIndex();
    if (g.skip || g.quietmode) return;
    if (kw.starts_with("BIT")) return getbits();
    if (kw.empty()) {
        if (firstchar(g.komment) != ';') comment_line();
        return;
    }
    char f = kw[0];
    if (f == '$' || f == '0' || f == '1' || f == 'X') return interpret_Bits();
    if (kw == "WRITE") {
        con().write(g.wert.str());
    } else if (kw == "WRITELN") {
        if (con().wherex() != 1) con().writeln();
        con().writeln(g.wert.str());
    }
}
