#include "regs/journal.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>

#include "UTILITY/utility.h"
#include "fatal/fatal.h"
#include "platform/console.h"

namespace {

struct Journal {
    std::string path, undo_path, machine;
    FILE* file = nullptr;
    IndexLines index_lines;
    bool lines_known = false;
    std::vector<RegisterAccess> lines;
    std::vector<std::string> undo;       // this run's undo lines, oldest first
    std::vector<std::string> undo_kept;  // what the undo file held before this run
    std::map<RegisterAccess, int32_t> last_read;
};

// The journal of this run, null when none is kept. Not in the shared state:
// it owns an open file that journal_close flushes at the end, which a reset
// of `g` must not lose, and no unit but this one reaches it.
Journal* g_journal = nullptr;

const char kUndoHead[] = "; regmill: alte Werte zur\x81" "ck, neueste zuerst (DAT=";

// Files are written as UTF-8 (a command file in UTF-8 reads back as CP437).
std::string utf8(const std::string& cp437) {
    std::string out;
    for (unsigned char c : cp437) cp437_to_utf8(c, out);
    return out;
}

[[noreturn]] void unwritable(const std::string& path) {
    errorexit("Journaldatei " + path + " nicht schreibbar", 44);
}

uint8_t value_width() {
    if (g.aktmodus == CR0reg) return 32;
    if (g.aktmodus == RDMSR) return 8;
    return g.Portbreite;
}

RegisterAccess current(int32_t index) {
    RegisterAccess a;
    a.mode = g.aktmodus;
    a.index = index;
    a.base = g.base;
    a.width = value_width();
    if (a.mode == Indexmode || a.mode == INDEX32mode) {
        a.indexreg = g.indexreg;
        a.datreg = g.datreg;
    }
    if (a.mode == RDMSR) a.bytenr = g.aktbytenr;
    if (a.mode == CR0reg) a.index = a.base = 0;
    return a;
}

uint32_t masked(int32_t v, uint8_t width) {
    return width >= 32 ? static_cast<uint32_t>(v) : static_cast<uint32_t>(v) & ((1u << width) - 1u);
}

std::string hex(uint32_t v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, v);
    return buf;
}

std::string access_text(const RegisterAccess& a) {
    const uint32_t at = static_cast<uint32_t>(a.index) + static_cast<uint32_t>(a.base);
    switch (a.mode) {
        case Direct:
            return "mode=DIRECT port=" + hex(at & 0xFFFF, 4) + " width=" + std::to_string(a.width);
        case Indexmode:
        case INDEX32mode:
            return std::string("mode=") + (a.mode == Indexmode ? "INDEX" : "INDEX32") + " ports=" +
                   hex(static_cast<uint32_t>(a.indexreg) & 0xFFFF, 4) + "/" + hex(static_cast<uint32_t>(a.datreg) & 0xFFFF, 4) +
                   " index=" + hex(at, 8) + " width=" + std::to_string(a.width);
        case RDMSR:
            return "mode=RDMSR msr=" + hex(at, 8) + " byte=" + std::to_string(a.bytenr) + " width=8";
        case CR0reg:
            return "mode=CR0 width=32";
    }
    return {};
}

// A register index as a command writes it: a leading 0 before a hex letter.
std::string command_index(int32_t index) {
    std::string s = hexl(index);
    if (s[0] > '9') s.insert(0, 1, '0');
    return s;
}

// A set command that writes the old value back, or a comment saying why there is none.
std::string undo_line(const RegisterAccess& a, uint32_t old) {
    const std::string what = "; " + access_text(a) + " old=" + hex(old, a.width / 4) + ": ";
    if (a.mode == CR0reg) return what + "CR0 setzt kein Befehl";
    Journal& j = *g_journal;
    if (!j.lines_known) {
        j.lines = j.index_lines ? j.index_lines() : std::vector<RegisterAccess>{};
        j.lines_known = true;
    }
    for (const RegisterAccess& l : j.lines) {
        if (l.index != a.index || (a.mode == RDMSR && l.bytenr != a.bytenr)) continue;
        RegisterAccess reached = l;
        if (l.mode == RDMSR) reached.width = 8;
        if (l.mode != Indexmode && l.mode != INDEX32mode) reached.indexreg = reached.datreg = 0;
        if (l.mode != RDMSR) reached.bytenr = 0;
        RegisterAccess wrote = a;
        wrote.parts = 1;
        if (reached.parts != 1 || reached.mode != wrote.mode || reached.indexreg != wrote.indexreg ||
            reached.datreg != wrote.datreg || reached.base != wrote.base || reached.width != wrote.width)
            return what + "die erste Indexzeile f\x81r " + command_index(a.index) + " erreicht das Register anders";
        std::string cmd = command_index(a.index);
        if (l.bytenr != 0) cmd += ":" + hex(l.bytenr, 1);
        return cmd + "=$" + hex(old, a.width / 4);
    }
    return what + "keine Indexzeile der Datei nennt " + command_index(a.index);
}

void write_undo() {
    Journal& j = *g_journal;
    const std::string tmp = j.undo_path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) unwritable(j.undo_path);
    // no QUIET: each set command shows its register, and so reads it, before it writes
    std::fprintf(f, "%s%s)\n", utf8(kUndoHead).c_str(), j.undo_path.c_str());
    for (auto it = j.undo.rbegin(); it != j.undo.rend(); ++it) std::fprintf(f, "%s\n", utf8(*it).c_str());
    for (const std::string& l : j.undo_kept) std::fprintf(f, "%s\n", l.c_str());
    bool ok = std::fflush(f) == 0;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), j.undo_path.c_str()) != 0) {
        std::remove(tmp.c_str());
        unwritable(j.undo_path);
    }
}

void keep_old_undo() {
    Journal& j = *g_journal;
    std::ifstream in(j.undo_path);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, utf8(kUndoHead).size(), utf8(kUndoHead)) != 0) j.undo_kept.push_back(line);
}

std::string now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

void record(const RegisterAccess& a, int32_t old_value, int32_t new_value) {
    Journal& j = *g_journal;
    const uint32_t o = masked(old_value, a.width), n = masked(new_value, a.width);
    const std::string line = now() + " machine=" + j.machine + " file=" + utf8(g.cfgname.str()) + " " + access_text(a) +
                             " old=" + hex(o, a.width / 4) + " new=" + hex(n, a.width / 4) + "\n";
    if (std::fputs(line.c_str(), j.file) < 0 || std::fflush(j.file) != 0) unwritable(j.path);
    j.undo.push_back(undo_line(a, o));
    write_undo();
}

}  // namespace

void journal_open(const std::string& path, const std::string& machine, IndexLines index_lines) {
    journal_close();
    g_journal = new Journal;
    g_journal->path = path;
    g_journal->undo_path = path + ".undo.dat";
    g_journal->machine = machine;
    g_journal->index_lines = std::move(index_lines);
    g_journal->file = std::fopen(path.c_str(), "a");
    if (!g_journal->file) unwritable(path);
    keep_old_undo();
    FILE* probe = std::fopen(g_journal->undo_path.c_str(), "a");
    if (!probe) unwritable(g_journal->undo_path);
    std::fclose(probe);
}

void journal_close() {
    if (!g_journal) return;
    if (g_journal->file) std::fclose(g_journal->file);
    delete g_journal;
    g_journal = nullptr;
}

bool journal_active() { return g_journal != nullptr; }

void journal_read(int32_t index, int32_t value) { g_journal->last_read[current(index)] = value; }

bool journal_old(int32_t index, int32_t& value) {
    auto it = g_journal->last_read.find(current(index));
    if (it == g_journal->last_read.end()) return false;
    value = it->second;
    return true;
}

void journal_write(int32_t index, int32_t old_value, int32_t new_value) {
    const RegisterAccess a = current(index);
    g_journal->last_read.erase(a);
    record(a, old_value, new_value);
}

void journal_cr0(uint32_t old_value, uint32_t new_value) {
    RegisterAccess a;
    a.mode = CR0reg;
    a.width = 32;
    record(a, static_cast<int32_t>(old_value), static_cast<int32_t>(new_value));
}
