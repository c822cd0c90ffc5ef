#include "interp/reader.h"

#include "display/step/step.h"
#include "fatal/fatal.h"
#include "interp/lineinterp.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/textfile.h"

OpenResult open_file(TextFile& dat, std::string& cfgname, const std::string& defaultext) {
    PathParts p = fsplit(cfgname);
    if (p.ext.empty()) p.ext = defaultext;
    cfgname = p.dir + p.name + p.ext;
    if (dat.open(cfgname)) return OpenResult::Opened;
    // every file that may be open at once is: includes or DAT files nest too deep
    if (TextFile::all_open()) return OpenResult::TooDeep;
    PathParts self = fsplit(program_path());
    return dat.open(self.dir + p.name + p.ext) ? OpenResult::Opened : OpenResult::NotFound;
}

namespace {

std::string with_ext(const std::string& name, const std::string& defaultext) {
    PathParts p = fsplit(name);
    if (p.ext.empty()) p.ext = defaultext;
    return p.dir + p.name + p.ext;
}

}  // namespace

void open(TextFile& dat, std::string& cfgname, const std::string& defaultext, const std::string& typed) {
    const OpenResult r = open_file(dat, cfgname, defaultext);
    const std::string as_typed = with_ext(typed, defaultext);
    if (r == OpenResult::TooDeep) errorexit(Msg::FileNestedTooDeep, {cfgname}, {as_typed});
    if (r == OpenResult::NotFound) errorexit(Msg::FileNotFound, {cfgname}, {as_typed});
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

namespace {

// Reads one file of the pass; an include is read by a nested call. An
// included file keeps the pass's skip and quiet state, so that a register
// found before it is still written and shown after it; a restart rewinds the
// description file itself, not the include it was asked for in.
void read_file(const std::string& cfgname, const std::string& typed, bool top) {
    Str255 includedat;
    TextFile cset;
    std::string name = cfgname;
    open(cset, name, ".CFG", typed);
    SourceScope where(cset, false);
    g.aktset = &cset;
    g.zeilnr = 0;
    bool ended;
    do {
        g.wastun = g.wert = g.komment = {};  // views into the line before
        g.zeile = cset.next_line();
        ++g.zeilnr;
        if (!g.zeile.empty()) InterpretZeile(includedat);
        if (!includedat.empty()) {
            const Str255 inc = includedat;
            includedat = "";
            read_file(inc, inc.str(), false);
        }
        g.aktset = &cset;
        if (g.macrook) break;
        ended = cset.eof();
        if (ended) end_field();
        if (ended && !g.skip) checktaste();
        if (g.rewind_pass) {
            if (!top) break;
            if (g.debugD) Writedatname("###Reset: ", cset);
            cset.rewind();
            g.rewind_pass = false;
            ended = cset.eof();
        }
    } while (!ended);
    if (top && !g.jump_to.empty() && !g.macrook) {
        if (con().wherex() != 1) con().writeln();
        con().writeln(message(Msg::JumpNotFound, {g.jump_to.str()}));
        g.jump_to = "";
    }
    if (g.debugD) Writedatname("###geschlossen: ", cset);
    cset.close();
    g.zeile = g.wastun = g.wert = g.komment = {};  // views into the file just closed
}

}  // namespace

void interpretCFG(Commandtyp c, const std::string& cfgname) {
    g.aktcmd = c;
    if (c == cNIX) return;
    g.skip = g.aktcmd != cShowall;
    if (g.aktcmd == cShowall || g.aktcmd == cShowreg) g.quietmode = false;
    read_file(cfgname, g.cfgpath.empty() ? cfgname : g.cfgpath, true);
}
