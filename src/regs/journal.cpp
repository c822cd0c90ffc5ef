#include "regs/journal.h"


#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "numbers/numbers.h"
#include "fatal/fatal.h"
#include "pci/pciaddr.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/paths.h"
#include "platform/safefile.h"
#include "platform/term/terminal.h"
#include "platform/textfile.h"
#include "regs/address.h"
#include "regs/modes/modes.h"
#include "report/report.h"
#include "state/state.h"

namespace {

// What a write's journal line and undo command take from its access and
// the run alone, made once for a run of writes to one register.
struct LineShape {
    bool known = false;
    RegisterAccess a;
    bool pci_chosen = false;
    PciAddress function;
    std::string cfgname;
    std::string access;  // as the journal writes it
    std::string head;    // the line from " machine=" to " old="
    std::string undo_before, undo_after;  // the undo field's words around the old value
};

struct Journal {
    std::string path, undo_path, machine;
    std::string undo_named;   // the undo file as its head line names it
    std::string journal_abs;  // the journal as the undo file names it
    int fd = -1;  // the journal; -1: the writes go to the report only
    // Held, the journal is this run's alone: from the start of the run to its
    // end, let go of while the run waits for input (a person takes long).
    bool held = false;
    off_t end = 0;  // the journal's size while held
    // The last line from its read= field on, as this run has it: the value
    // read back and the state go down with the next line's write, or when
    // the journal is let go of, instead of in calls of their own.
    std::string tail;
    off_t tail_at = -1;  // -1: none kept
    bool tail_changed = false;
    std::string out;  // the bytes of a write, kept for the next
    LineShape shape;
    IndexLines index_lines;
    bool lines_known = false;
    std::vector<RegisterAccess> lines;
    UndoBinding binding;
    std::map<RegisterAccess, int32_t> last_read;
    // where the journal line of a write of this command, done and not yet
    // read back, leaves room for the value read back (a command writes few)
    std::vector<std::pair<RegisterAccess, off_t>> read_back;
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

// The write's register as the journal records it: what the mode in force
// fills in beside mode, index, base and width.
RegisterAccess current(const RegisterReach& r, int32_t index) {
    const ModeRules& mode = mode_rules(r.mode);
    RegisterAccess a;
    a.mode = r.mode;
    a.index = index;
    a.base = r.base;
    a.width = mode.value_width ? mode.value_width : r.width;
    mode.record(r, a);
    return a;
}

uint32_t masked(int32_t v, uint8_t width) {
    return width >= 32 ? static_cast<uint32_t>(v) : static_cast<uint32_t>(v) & ((1u << width) - 1u);
}

std::string hex(uint32_t v, int digits) { return hex_text(v, digits); }

std::string access_text(const RegisterAccess& a) { return mode_rules(a.mode).journal_text(a); }

// A register index as a command writes it: a leading 0 before a hex letter.
std::string command_index(int32_t index) {
    std::string s = hexl(index);
    if (s[0] > '9') s.insert(0, 1, '0');
    return s;
}

// A set command that writes the old value back, or a comment saying why
// there is none: the text before the old value's digits and after them.
struct UndoParts {
    std::string before, after;
};

UndoParts undo_parts(const RegisterReach& r, const RegisterAccess& a) {
    const std::string what = "; " + access_text(a) + " old=";
    const ModeRules& written = mode_rules(a.mode);
    if (written.own_line) return {what, ": " + message(Msg::UndoNoCr0Command)};
    Journal& j = *g_journal;
    if (!j.lines_known) {
        j.lines = j.index_lines ? j.index_lines() : std::vector<RegisterAccess>{};
        j.lines_known = true;
    }
    // configuration space: the function and offset say it all, whatever
    // capability's line named the register; a line of the file with that
    // index must reach it with the width written
    if (a.config != 0) {
        for (const RegisterAccess& l : j.lines) {
            if (l.index != a.index || l.in_capability) continue;
            if (l.mode != a.mode || l.parts != 1 || l.width != a.width || l.index_io_port != a.index_io_port ||
                l.data_io_port != a.data_io_port)
                return {what, ": " + message(Msg::UndoReachedOtherwise, {command_index(a.index)})};
            break;
        }
        // each function gets its own old value back, whatever --pci the undo run has
        const std::string fn = r.pci_chosen ? pci_text(r.function) : "none";
        return {"--pci=" + fn + "\n" + command_index(a.index) + "=$", ""};
    }
    for (const RegisterAccess& l : j.lines) {
        if (l.index != a.index || (written.names_byte && l.line_byte != a.line_byte)) continue;
        RegisterAccess reached = l;
        const ModeRules& mode = mode_rules(l.mode);
        if (mode.value_width) reached.width = mode.value_width;
        if (!mode.index_data) reached.index_io_port = reached.data_io_port = 0;
        if (!mode.names_byte) reached.line_byte = 0;
        reached.barfn = a.barfn;  // the file names no function: --pci chooses it
        RegisterAccess wrote = a;
        wrote.parts = 1;
        if (reached.parts != 1 || reached.mode != wrote.mode || reached.index_io_port != wrote.index_io_port ||
            reached.data_io_port != wrote.data_io_port || reached.base != wrote.base || reached.width != wrote.width ||
            reached.membase != wrote.membase || reached.membar != wrote.membar)
            return {what, ": " + message(Msg::UndoReachedOtherwise, {command_index(a.index)})};
        std::string cmd = command_index(a.index);
        if (l.line_byte != 0) cmd += ":" + hex(l.line_byte, 1);
        // each CPU gets its own old value back, whatever CPUs the undo run chooses
        if (written.per_cpu) cmd = "--cpu=" + std::to_string(a.cpu) + "\n" + cmd;
        // and a BAR's register its function
        if (a.membar >= 0) cmd = "--pci=" + pci_text(a.barfn) + "\n" + cmd;
        return {cmd + "=$", ""};
    }
    return {what, ": " + message(Msg::UndoNoIndexLine, {command_index(a.index)})};
}


// The undo file: its head line, the line that binds it to a description
// file and machine and says where its free room ends, the line that names
// its journal and how far the file holds the journal's writes, the free room
// (comment lines of blanks, where older versions put each new command), then
// the undo commands, newest first. Each journal line carries its write's
// undo command (undo=), synced before the write is sent; the undo file is
// derived from the journal, written anew with the commands of the lines after
// the place it names: when a run opens the journal (after a run that ended
// before it could, say killed), when it ends, and before a DAT= run of it.
const char kBindHead[] = "; gilt nur f\x81r file=";
const char kJournalHead[] = "; aus dem Journal ";
const char kJournalUpTo[] = " bis Byte ";
const char kUndoField[] = " undo=";  // the last field of a journal line
constexpr std::size_t kFillerLine = 64;    // bytes of a line of the free room
constexpr std::size_t kMinRoom = 4096;

[[noreturn]] void refused_file(const std::string& path, const std::string& why) {
    errorexit(Msg::JournalRefused, {path, why});
}

// A path or name as one word of ASCII: other bytes, blanks and '%' as %XX.
std::string word(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c > ' ' && c < 0x7F && c != '%') out += static_cast<char>(c);
        else out += "%" + hex(c, 2);
    }
    return out;
}

std::string unword(std::string_view w) {
    if (w.find('%') == std::string_view::npos) return std::string(w);
    std::string out;
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (w[i] == '%' && i + 2 < w.size() && std::isxdigit(static_cast<unsigned char>(w[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(w[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(w.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += w[i];
        }
    }
    return out;
}

std::string bind_line(const UndoBinding& b, std::size_t room_end) {
    return utf8(kBindHead) + word(b.file) + " machine=" + word(b.machine) + " (frei bis Byte " +
           std::to_string(room_end + 1000000000000ull).substr(3) + ")";
}

std::string journal_line(const std::string& journal_word, off_t covered) {
    return kJournalHead + journal_word + kJournalUpTo +
           std::to_string(static_cast<unsigned long long>(covered) + 10000000000ull).substr(1);
}

// The binding of a bind line: file and machine words, false when it is none.
// head: kBindHead as the file has it (UTF-8) or as a command file reads it (CP437).
bool parse_bind(const std::string& line, const std::string& head, std::string& file, std::string& machine) {
    if (line.compare(0, head.size(), head) != 0) return false;
    const std::size_t m = line.find(" machine=", head.size());
    if (m == std::string::npos) {  // cut short: fits nothing
        file = line.substr(head.size());
        machine.clear();
        return true;
    }
    file = line.substr(head.size(), m - head.size());
    const std::size_t end = line.find(' ', m + 9);
    machine = line.substr(m + 9, end == std::string::npos ? std::string::npos : end - m - 9);
    return true;
}

// The journal of a journal line and how far the undo file holds it; false when it is none.
bool parse_journal_line(const std::string& line, std::string& journal_word, off_t& covered) {
    const std::string_view head = kJournalHead;
    if (line.compare(0, head.size(), head) != 0) return false;
    const std::size_t up_to = line.rfind(kJournalUpTo);
    if (up_to == std::string::npos || up_to < head.size()) return false;
    journal_word = line.substr(head.size(), up_to - head.size());
    covered = static_cast<off_t>(std::strtoll(line.c_str() + up_to + sizeof kJournalUpTo - 1, nullptr, 10));
    return true;
}

bool filler(const std::string& line) {
    return line.empty() || (line[0] == ';' && line.find_first_not_of(' ', 1) == std::string::npos);
}

struct Lock {
    int fd;
    explicit Lock(int f) : fd(f) {
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~Lock() { flock(fd, LOCK_UN); }
};

// Waits while another run holds the journal; false when a signal asked the
// run to end meanwhile (the next run on the journal derives its undo file).
bool try_hold(Journal& j) {
    if (j.held) return true;
    // a file system without locks: written unlocked, as always
    while (flock(j.fd, LOCK_EX) != 0 && errno == EINTR)
        if (term_end_request()) return false;
    struct stat st;
    if (fstat(j.fd, &st) != 0) refused_file(j.path, write_problem(errno));
    j.end = st.st_size;
    j.held = true;
    return true;
}

// Before a write, the wait for another run ends as a wait for a key does.
void hold(Journal& j) {
    if (try_hold(j)) return;
    if (g_console) con().check_end_request();
    const int sig = term_end_request();
    errorexit(message(Msg::SignalEnd, {std::to_string(sig)}), static_cast<uint16_t>(128 + sig));
}

// Not synced, as the state word and the value read back never were.
void put_tail(Journal& j) {
    if (!j.tail_changed) return;
    if (pwrite(j.fd, j.tail.data(), j.tail.size(), j.tail_at) < 0) {
    }
    j.tail_changed = false;
}

void let_go(Journal& j) {
    if (!j.held) return;
    put_tail(j);
    j.tail_at = -1;
    flock(j.fd, LOCK_UN);
    j.held = false;
}

// Bytes of a line already down, changed: in the tail kept when they fall
// there, else at once.
void change(Journal& j, off_t at, const char* bytes, std::size_t n) {
    if (j.tail_at >= 0 && at >= j.tail_at && at + static_cast<off_t>(n) <= j.tail_at + static_cast<off_t>(j.tail.size())) {
        j.tail.replace(static_cast<std::size_t>(at - j.tail_at), n, bytes, n);
        j.tail_changed = true;
        return;
    }
    if (pwrite(j.fd, bytes, n, at) < 0) {
    }
}

std::string read_from(int fd, off_t from) {
    // the size it has now in one read, into a string made that large once
    struct stat st;
    const std::size_t size = fstat(fd, &st) == 0 && st.st_size > from ? static_cast<std::size_t>(st.st_size - from) : 0;
    std::string out(size + 1, '\0');
    std::size_t have = 0;
    for (;;) {
        if (have == out.size()) out.resize(out.size() * 2);
        const ssize_t n = pread(fd, out.data() + have, out.size() - have, from);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
        from += n;
    }
    out.resize(have);
    return out;
}

// An undo file this program made for this user: its owner, mode 0600 and
// a binding line. Any other file at its name (planted in a sticky folder,
// say) is neither journaled into nor run: its lines would become commands.
bool undo_file_ours(const struct stat& st, const std::string& text, std::string& why) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    if (st.st_uid != geteuid() || (st.st_mode & 07777) != kPrivateFileMode) {
        why = message(Msg::CauseUndoNotOurs, {std::to_string(st.st_uid), mode});
        return false;
    }
    std::string file, machine;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        if (parse_bind(text.substr(at, end - at), utf8(kBindHead), file, machine)) return true;
    if (text.empty()) return true;  // a run killed while it made it
    why = message(Msg::CauseUndoNoBinding);
    return false;
}

// The undo file at its name now: its commands (every line that is not ours),
// oldest last, and how far it holds the journal (known: a line says so);
// exit 52 when it is bound to another file or machine.
struct UndoFile {
    std::vector<std::string> commands;
    bool covered_known = false;
    off_t covered = 0;
};

UndoFile read_undo(const Journal& j) {
    UndoFile u;
    const int fd = ::open(j.undo_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return u;
        refused_file(j.undo_path, write_problem(is_link(j.undo_path) ? ELOOP : errno));
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        refused_file(j.undo_path, write_problem(EINVAL));
    }
    const std::string text = read_from(fd, 0);
    ::close(fd);
    std::string why;
    if (!undo_file_ours(st, text, why)) errorexit(Msg::UndoRefused, {j.undo_path, why});
    const std::string head = utf8(kUndoHead);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        std::string file, machine, journal;
        if (parse_bind(line, utf8(kBindHead), file, machine)) {
            if (file != word(j.binding.file) || machine != word(j.binding.machine))
                errorexit(Msg::UndoBoundElsewhere, {j.undo_path, file, machine});
            continue;
        }
        if (parse_journal_line(line, journal, u.covered)) {
            u.covered_known = true;
            continue;
        }
        if (filler(line) || line.compare(0, head.size(), head) == 0) continue;
        u.commands.push_back(line);
    }
    return u;
}

// The undo commands of the journal lines from offset from on, newest first;
// to: the end of the last whole line (a line cut by a crash was never sent).
std::vector<std::string> journal_undos(int fd, off_t from, off_t& to) {
    // read a block at a time: a long run's lines whole would cost a fresh
    // page and a copy for every 4 KB of them; a line cut by the end of a
    // block waits in text for the rest
    std::vector<std::string> found;
    std::string text;
    char block[65536];
    to = from;
    for (off_t next = from;;) {
        const ssize_t n = pread(fd, block, sizeof block, next);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        next += n;
        text.append(block, static_cast<std::size_t>(n));
        std::size_t at = 0;
        for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string_view line(text.data() + at, end - at);
            const std::size_t field = line.rfind(kUndoField);
            if (field == std::string_view::npos || line.find(' ', field + 1) != std::string_view::npos)
                continue;  // an older line: its undo file had it
            found.push_back(unword(line.substr(field + sizeof kUndoField - 1)));
        }
        text.erase(0, at);
        to += static_cast<off_t>(at);
    }
    std::reverse(found.begin(), found.end());
    return found;
}

// Writes the undo file anew: the commands, newest first, with free room as
// large as they are, holding the journal up to covered.
void rebuild_undo(const Journal& j, const std::vector<std::string>& commands, off_t covered) {
    std::size_t size = 0;
    for (const std::string& c : commands) size += c.size() + 1;
    std::string body;
    body.reserve(size);
    for (const std::string& c : commands) {
        body += c;
        body += '\n';
    }
    const std::string first = utf8(kUndoHead) + j.undo_named + ")\n";
    const std::string from_journal = journal_line(word(j.journal_abs), covered) + "\n";
    std::size_t room = std::max(kMinRoom, body.size());
    room = (room + kFillerLine - 1) / kFillerLine * kFillerLine;
    const std::size_t bind_size = bind_line(j.binding, 0).size() + 1;
    const std::size_t room_end = first.size() + bind_size + from_journal.size() + room;
    std::string text = first + bind_line(j.binding, room_end) + "\n" + from_journal;
    std::string line(kFillerLine, ' ');
    line[0] = ';';
    line.back() = '\n';
    for (std::size_t i = 0; i < room; i += kFillerLine) text += line;
    text += body;
    std::string why;
    if (!replace_file(j.undo_path, text, kPrivateFileMode, why)) refused_file(j.undo_path, why);
}

// Brings the undo file up to date with the journal (locked by the caller);
// written anew also without new lines where always.
void derive_undo(const Journal& j, bool always) {
    UndoFile u = read_undo(j);
    // the journal is open for appending only
    const int fd = ::open(j.path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) refused_file(j.path, write_problem(errno));
    // an undo file of an older form held every write itself; a journal
    // shorter than the place named was made anew
    off_t from = u.covered_known ? u.covered : st.st_size;
    if (from > st.st_size) from = 0;
    off_t to = from;
    std::vector<std::string> commands = journal_undos(fd, from, to);
    ::close(fd);
    if (!always && commands.empty() && u.covered_known && to == u.covered) return;
    commands.insert(commands.end(), u.commands.begin(), u.commands.end());
    rebuild_undo(j, commands, to);
}

// A line cut short by a crash or a full disk was never synced, so its
// write was never sent: it goes, so that the next line does not continue it.
void cut_torn_tail(Journal& j) {
    struct stat st;
    if (fstat(j.fd, &st) != 0 || st.st_size == 0) return;
    // the journal is open for writing only
    const int fd = ::open(j.path.c_str(), O_RDONLY | O_CLOEXEC);
    char last = '\n';
    if (fd < 0 || pread(fd, &last, 1, st.st_size - 1) != 1 || last == '\n') {
        if (fd >= 0) ::close(fd);
        return;
    }
    const std::string text = read_from(fd, 0);
    ::close(fd);
    const std::size_t nl = text.rfind('\n');
    j.end = nl == std::string::npos ? 0 : static_cast<off_t>(nl + 1);
    if (ftruncate(j.fd, j.end) != 0) refused_file(j.path, write_problem(EIO));
}

const std::string& now() { return utc_time_text(); }

const char kPending[] = "pending";  // the completions have its length
const char kDone[] = "done   ";
const char kRefused[] = "refused";
off_t g_pending = -1;  // where the journal line of the write being sent says kPending
off_t g_read_at = -1;  // where its value read back goes
RegisterAccess g_pending_access;
const char kNotRead[] = "--------";  // the digits of a value not read back

// The undo field's words of a command: an entry of several lines (an MSR's
// CPU, then its command) keeps its line breaks.
std::string undo_words(const std::string& cmd) {
    std::string undo;
    for (std::size_t from = 0, nl; from <= cmd.size(); from = nl + 1) {
        nl = std::min(cmd.find('\n', from), cmd.size());
        undo += (from ? "\n" : "") + utf8(cmd.substr(from, nl - from));
    }
    return word(undo);
}

const LineShape& shape_of(Journal& j, const RegisterReach& r, const RegisterAccess& a) {
    LineShape& s = j.shape;
    if (s.known && s.a == a && s.pci_chosen == r.pci_chosen && s.function == r.function && s.cfgname == g.cfgname)
        return s;
    s.known = true;
    s.a = a;
    s.pci_chosen = r.pci_chosen;
    s.function = r.function;
    s.cfgname = g.cfgname;
    s.access = access_text(a);
    s.head = " machine=" + j.machine + " file=" + utf8(g.cfgname) + " " + s.access + " old=";
    // the words of a text are those of its bytes, and hex digits are their own
    const UndoParts undo = undo_parts(r, a);
    s.undo_before = undo_words(undo.before);
    s.undo_after = undo_words(undo.after);
    return s;
}

// The journal line of a write with its undo command, on the disk before
// the write is sent: the one record ahead of it.
void write_ahead(const RegisterReach& r, const RegisterAccess& a, int32_t old_value, int32_t new_value) {
    Journal& j = *g_journal;
    const uint32_t o = masked(old_value, a.width), n = masked(new_value, a.width);
    const LineShape& shape = shape_of(j, r, a);
    report().write(shape.access, a.width, o, n);
    if (j.fd < 0) return;
    const int digits = a.width / 4;  // at most 8
    const Digits old_hex = hex_fixed(o, digits), new_hex = hex_fixed(n, digits);
    const std::string_view old_digits = old_hex.view(), new_digits = new_hex.view();
    const std::string& time = now();
    // put together in place: a write is journaled many thousand times a run;
    // the last line's changes first, so that one synced call puts both down
    hold(j);
    const std::string_view tail = j.tail_changed ? std::string_view(j.tail) : std::string_view();
    const off_t from = j.tail_changed ? j.tail_at : j.end;
    std::string& whole = j.out;
    whole.resize(tail.size() + time.size() + shape.head.size() + shape.undo_before.size() + shape.undo_after.size() +
                 3 * old_digits.size() + 64);
    char* p = whole.data();
    auto put = [&p](std::string_view s) {
        if (s.empty()) return;  // no tail: its view has no bytes to copy from
        std::memcpy(p, s.data(), s.size());
        p += s.size();
    };
    put(tail);
    put(time);
    put(shape.head);
    put(old_digits);
    put(" new=");
    put(new_digits);
    put(" read=");
    const std::size_t read_at = static_cast<std::size_t>(p - whole.data());
    put(std::string_view(kNotRead, old_digits.size()));
    put(" state=");
    const std::size_t state_at = static_cast<std::size_t>(p - whole.data());
    put(kPending);
    put(kUndoField);
    put(shape.undo_before);
    put(old_digits);
    put(shape.undo_after);
    put("\n");
    whole.resize(static_cast<std::size_t>(p - whole.data()));
    if (!write_synced_at(j.fd, from, whole.data(), whole.size())) refused_file(j.path, write_problem(EIO));
    j.tail_changed = false;
    j.tail.assign(whole, read_at);
    j.tail_at = from + static_cast<off_t>(read_at);
    j.end = from + static_cast<off_t>(whole.size());
    g_pending = from + static_cast<off_t>(state_at);
    g_read_at = j.tail_at;
    g_pending_access = a;
}

}  // namespace

void journal_open(const std::string& path, const std::string& machine, const UndoBinding& binding,
                  IndexLines index_lines) {
    journal_close();
    g_journal = new Journal;
    Journal& j = *g_journal;
    j.path = path;
    j.undo_path = j.undo_named = path + ".undo.dat";
    j.machine = machine;
    j.binding = binding;
    j.index_lines = std::move(index_lines);
    std::string why;
    j.fd = open_for_writing(path, false, kNewFileMode, Kind::regular, why);
    if (j.fd < 0) refused_file(path, why);
    j.journal_abs = absolute_path(path);
    // the undo file is written anew now, with the writes of a run that
    // ended before it could write them: a folder without room for its
    // temporary file, or a link at its name, ends the run before any write
    try {
        hold(j);
        cut_torn_tail(j);
        derive_undo(j, true);
    } catch (const ProgramExit&) {
        ::close(j.fd);  // a refused undo file is not tried again at the end
        j.fd = -1;
        j.held = false;
        throw;
    }
    term_set_input_wait_handler([] {
        if (g_journal && g_journal->fd >= 0) let_go(*g_journal);
    });
}

void journal_report_writes() {
    if (!g_journal) g_journal = new Journal;
}

int journal_finish() {
    if (!g_journal || g_journal->fd < 0) return 0;
    Journal& j = *g_journal;
    try {
        if (!try_hold(j)) return 0;
        put_tail(j);
        derive_undo(j, false);
    } catch (const ProgramExit& e) {
        return e.code;
    }
    let_go(j);
    return 0;
}

void journal_close() {
    if (!g_journal) return;
    term_set_input_wait_handler(nullptr);
    if (g_journal->fd >= 0) {
        put_tail(*g_journal);
        ::close(g_journal->fd);
    }
    delete g_journal;
    g_journal = nullptr;
    g_pending = -1;
}

bool journal_active() { return g_journal != nullptr; }

void journal_read(const RegisterReach& r, int32_t index, int32_t value) {
    const RegisterAccess a = current(r, index);
    g_journal->last_read[a] = value;
    auto& back = g_journal->read_back;
    const auto at = std::find_if(back.begin(), back.end(), [&](const auto& b) { return b.first == a; });
    if (at == back.end()) return;
    change(*g_journal, at->second, hex(masked(value, a.width), a.width / 4).c_str(), a.width / 4);
    *at = back.back();
    back.pop_back();
}

void journal_end_command() {
    if (g_journal) g_journal->read_back.clear();
}

bool journal_old(const RegisterReach& r, int32_t index, int32_t& value) {
    auto it = g_journal->last_read.find(current(r, index));
    if (it == g_journal->last_read.end()) return false;
    value = it->second;
    return true;
}

JournalWrite::JournalWrite(const RegisterReach& r, int32_t index, int32_t old_value, int32_t new_value) {
    const RegisterAccess a = current(r, index);
    g_journal->last_read.erase(a);
    write_ahead(r, a, old_value, new_value);
}

JournalWrite::JournalWrite(uint32_t old_cr0, uint32_t new_cr0) {
    RegisterAccess a;
    a.mode = CR0reg;
    a.width = 32;
    write_ahead(RegisterReach{}, a, static_cast<int32_t>(old_cr0), static_cast<int32_t>(new_cr0));
}

JournalWrite::~JournalWrite() {
    if (!g_journal || g_pending < 0) return;
    const char* word = done_ ? kDone : kRefused;
    // not synced: a line left "pending" by a crash says the write may have been sent
    change(*g_journal, g_pending, word, sizeof kPending - 1);
    if (done_) {
        auto& back = g_journal->read_back;
        const auto at = std::find_if(back.begin(), back.end(), [](const auto& b) { return b.first == g_pending_access; });
        if (at != back.end()) at->second = g_read_at;
        else back.emplace_back(g_pending_access, g_read_at);
    }
    g_pending = -1;
}

bool undo_catch_up(const std::string& path) {
    // head, binding and journal lines, as written (UTF-8)
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[8192];
    const ssize_t n = pread(fd, buf, sizeof buf, 0);
    ::close(fd);
    const std::string first(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    const std::string undo_head = utf8(kUndoHead);
    Journal j;
    std::string file, machine, journal;
    off_t covered = 0;
    std::size_t at = 0;
    for (int i = 0; i < 3 && first.find('\n', at) != std::string::npos; ++i) {
        const std::size_t end = first.find('\n', at);
        const std::string line = first.substr(at, end - at);
        at = end + 1;
        if (parse_bind(line, utf8(kBindHead), file, machine)) j.binding = {unword(file), unword(machine)};
        if (parse_journal_line(line, journal, covered)) j.journal_abs = unword(journal);
        if (line.starts_with(undo_head) && line.ends_with(")"))
            j.undo_named = line.substr(undo_head.size(), line.size() - undo_head.size() - 1);
    }
    if (j.journal_abs.empty() || j.undo_named.empty()) return false;
    j.path = j.journal_abs;
    j.undo_path = path;
    j.fd = ::open(j.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (j.fd < 0) return false;  // no journal left: the undo file is all there is
    struct stat st;
    const bool behind = fstat(j.fd, &st) == 0 && st.st_size != covered;
    // the journal of this run is held already: locked again from here it would wait for ever
    struct stat ours;
    if (behind && g_journal && g_journal->fd >= 0 && fstat(g_journal->fd, &ours) == 0 && ours.st_dev == st.st_dev &&
        ours.st_ino == st.st_ino) {
        hold(*g_journal);
        derive_undo(j, false);
    } else if (behind) {
        Lock lock(j.fd);
        derive_undo(j, false);
    }
    ::close(j.fd);
    return behind;
}

std::string write_note(const RegisterReach& r, int32_t index, int32_t old_value, int32_t new_value) {
    const RegisterAccess a = current(r, index);
    return "file=" + utf8(g.cfgname) + " " + access_text(a) + " old=" + hex(masked(old_value, a.width), a.width / 4) +
           " new=" + hex(masked(new_value, a.width), a.width / 4);
}

UndoBinding this_run_binding() {
    PathParts p = fsplit(g.cfgname);
    if (p.ext.empty()) p.ext = ".CFG";
    TextFile f;
    std::string file = g.cfgname;
    for (const std::string& at : search_paths(p.dir + p.name + p.ext))
        if (f.open(at)) {
            file = absolute_path(f.path());
            break;
        }
    const std::string m = env_value("REGMILL_MACHINE");
    return {file, m.empty() || m == "hw" ? "hw:" + this_pc_id() : absolute_path(m)};
}

bool undo_file_fits(const std::string& path, const UndoBinding& binding, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return true;  // the run's reader says what is wrong
    struct stat st;
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const std::string text = regular ? read_from(fd, 0) : std::string();
    ::close(fd);
    // the binding line, read whole (a command file's lines end at 255 characters)
    std::string file, machine;
    std::size_t at = 0, end;
    for (int i = 0; i < 3 && (end = text.find('\n', at)) != std::string::npos; ++i, at = end + 1)
        if (parse_bind(text.substr(at, end - at), utf8(kBindHead), file, machine)) break;
    if (file.empty()) return true;  // a command file of the user's own
    if (!undo_file_ours(st, text, why)) return false;
    if (file != word(binding.file) || machine != word(binding.machine)) {
        why = message(Msg::UndoWrittenFor, {file, machine, word(binding.file), word(binding.machine)});
        return false;
    }
    // a write the file has no command for is not restored: nothing is, then
    const std::string no_command = "; mode=";
    int line = 1;
    for (at = 0; (end = text.find('\n', at)) != std::string::npos; at = end + 1, ++line)
        if (text.compare(at, no_command.size(), no_command) == 0) {
            // the access, in ASCII; the reason after it is a text of ours
            const std::size_t access_end = std::min(end, text.find(": ", at));
            why = message(Msg::CauseUndoCannotRun, {std::to_string(line), text.substr(at + 2, access_end - at - 2)});
            return false;
        }
    return true;
}
