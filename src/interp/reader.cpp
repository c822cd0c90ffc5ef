#include "interp/reader.h"

#include "display/editor.h"
#include "fatal/fatal.h"
#include "interp/lineinterp.h"
#include "platform/console.h"
#include "platform/textfile.h"

void open(TextFile& dat, Str255& cfgname, const std::string& defaultext) {
    PathParts p = fsplit(cfgname);
    if (p.ext.empty()) p.ext = defaultext;
    cfgname = p.dir + p.name + p.ext;
    if (!dat.open(cfgname)) {
        PathParts self = fsplit(program_path());
        if (!dat.open(self.dir + p.name + p.ext))
            errorexit("#### Kann Datei " + cfgname.str() + " nicht finden", 1);
    }
    if (g.debugD) Writedatname("###ge\x94" "ffnet: ", dat);
}

void Writedatname(const std::string& x, TextFile& d) {
    if (con().wherex() != 1) con().writeln();
    con().write(x);
    const std::string& n = d.name();
    std::size_t i = 0;
    while (i < n.size() && i < 80 && n[i] != ' ' && n[i] != '\0') ++i;
    con().write(std::string_view(n).substr(0, i));
    con().writeln();
}

void interpretCFG(Commandtyp c, const Str255& cfgname) {
    Str255 includedat;
    g.aktcmd = c;
    if (c == cNIX) return;
    g.skip = g.aktcmd != cShowall;
    if (g.aktcmd == cShowall || g.aktcmd == cShowreg) g.quietmode = false;
    TextFile cset;
    Str255 name = cfgname;
    open(cset, name, ".CFG");
    g.aktset = &cset;
    g.zeilnr = 0;
    std::string line;
    do {
        cset.readline(line);
        g.zeile = line;
        ++g.zeilnr;
        if (!g.zeile.empty()) InterpretZeile(includedat);
        if (!includedat.empty()) {
            interpretCFG(g.aktcmd, includedat);
            includedat = "";
        }
        g.aktset = &cset;
        if (g.macrook) break;
        if (cset.eof() && !g.skip) checktaste();
    } while (!cset.eof());
    if (g.debugD) Writedatname("###geschlossen: ", cset);
    cset.close();
}
