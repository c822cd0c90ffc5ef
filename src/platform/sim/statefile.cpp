#include "platform/sim/statefile.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "messages/messages.h"
#include "platform/machine.h"
#include "platform/safefile.h"
#include "platform/sim/regularfile.h"
#include "platform/sim/simboard.h"
#include "platform/textfile.h"

namespace {

void append(std::string& t, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void append(std::string& t, const char* fmt, ...) {
    char line[64];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    t += line;
}

// A hexadecimal field of exactly `digits` digits, or of one to eight when 0:
// a line cut short does not read as a smaller number.
bool hex_field(std::string_view f, std::size_t digits, uint64_t& v) {
    if (digits ? f.size() != digits : f.empty() || f.size() > 8) return false;
    return parse_hex(f, v, ~0ull);
}

// Splits at each single space, so two spaces in a row give an empty field, which fits no line
// form; f[0] exists even for an empty line.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> f;
    for (;;) {
        std::size_t sp = line.find(' ');
        f.push_back(line.substr(0, sp));
        if (sp == std::string_view::npos) return f;
        line.remove_prefix(sp + 1);
    }
}

bool parse_pci(std::string_view name, std::string_view bytes, SimBoard& m) {
    for (SimPci& d : m.pci) {
        if (name != pci_name(d)) continue;
        // Two digits a byte: a 256-byte function needs exactly 512.
        if (bytes.size() != 2 * d.size) return false;
        for (std::size_t i = 0; i < d.size; ++i) {
            uint64_t b;
            if (!hex_field(bytes.substr(2 * i, 2), 2, b)) return false;
            d.config[i] = static_cast<uint8_t>(b);
        }
        return true;
    }
    return false;
}

// One line as state_text writes it; anything else (a line cut short, a
// field too many) is refused.
bool parse_line(std::string_view line, SimBoard& m) {
    if (line.empty() || line[0] == '#') return true;
    const std::vector<std::string_view> f = fields(line);
    const std::string_view what = f[0];
    uint64_t a, b, c;
    // The conditions run left to right: the field count is tested before f is indexed, and a list
    // index is compared with the list's size before the body uses it.
    if (what == "cr0" && f.size() == 2 && hex_field(f[1], 8, a)) {
        m.cr0 = static_cast<uint32_t>(a);
    } else if (what == "kbc" && f.size() == 2 && hex_field(f[1], 2, a)) {
        m.kbc_output_port = static_cast<uint8_t>(a);
    } else if (what == "port92" && f.size() == 2 && hex_field(f[1], 2, a)) {
        m.port92 = static_cast<uint8_t>(a);
    } else if (what == "port" && f.size() == 3 && hex_field(f[1], 4, a) && hex_field(f[2], 8, b)) {
        m.ports[static_cast<uint16_t>(a)] = static_cast<uint32_t>(b);
    } else if (what == "reg" && f.size() == 4 && hex_field(f[1], 0, a) && a < m.indexed.size() &&
               hex_field(f[2], 8, b) && hex_field(f[3], 8, c)) {
        m.indexed[a].regs[static_cast<uint32_t>(b)] = static_cast<uint32_t>(c);
    } else if (what == "msr" && f.size() == 3 && hex_field(f[1], 8, a) && hex_field(f[2], 16, b)) {
        m.msrs[static_cast<uint32_t>(a)] = b;
    } else if (what == "cpumsr" && f.size() == 4 && hex_field(f[1], 0, a) && a < static_cast<uint64_t>(m.cpu_count) &&
               hex_field(f[2], 8, b) && hex_field(f[3], 16, c)) {
        m.cpu_msrs[static_cast<int>(a)][static_cast<uint32_t>(b)] = c;
    } else if (what == "mem" && f.size() == 4 && hex_field(f[1], 0, a) && a < m.memory.size() &&
               hex_field(f[2], 16, b) && hex_field(f[3], 16, c)) {
        SimMemory& r = m.memory[a];
        const uint64_t bytes = static_cast<uint64_t>(r.width / 8);
        // The offset has to start a register inside the region: at width 32, 4 is accepted and 6
        // refused.
        if (b % bytes != 0 || b >= r.size) return false;
        // A shift by 64 is undefined, so that width skips the mask; at width 8 the value 1FF is
        // kept as FF.
        r.regs[b] = r.width >= 64 ? c : c & ((1ull << r.width) - 1);
    } else if (what == "memwin" && f.size() == 4 && hex_field(f[1], 0, a) && a < m.memory.size() &&
               m.memory[a].windowed && hex_field(f[2], 2, b) && hex_field(f[3], 16, c)) {
        SimMemory& r = m.memory[a];
        r.window[b] = r.width >= 64 ? c : c & ((1ull << r.width) - 1);
    } else if (what == "pci" && f.size() == 3) {
        return parse_pci(f[1], f[2], m);
    } else {
        return false;
    }
    return true;
}

// The regular file at path, made empty when there is none; -1 with the
// message in why.
int open_state(const std::string& path, std::string& why) {
    for (;;) {
        // a link at the name, dangling or not, is refused: the file is replaced by rename
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && (errno == ELOOP || is_link(path))) {
            why = message(Msg::StateRefused, {path, write_problem(ELOOP)});
            return -1;
        }
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kNewFileMode);
            if (fd < 0 && errno == EEXIST && !is_link(path)) continue;  // another run made it first
            if (fd < 0 && errno == EEXIST) {
                why = message(Msg::StateRefused, {path, write_problem(ELOOP)});
                return -1;
            }
            if (fd < 0) {
                why = message(Msg::StateNotWritable, {path});
                return -1;
            }
            // its mode whatever the umask: the rename keeps it for every later run
            if (fchmod(fd, kNewFileMode) != 0) {
            }
        }
        if (fd < 0) {
            why = message(Msg::WholeFileProblem, {path, read_problem(ReadResult::unreadable, kStateLimit)});
            return -1;
        }
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
        ::close(fd);
        why = message(Msg::WholeFileProblem, {path, read_problem(ReadResult::not_regular, kStateLimit)});
        return -1;
    }
}

// Waits until no other run holds the file, saying so once.
bool lock(int fd, const std::string& path) {
    int r = flock(fd, LOCK_EX | LOCK_NB);
    if (r != 0 && errno == EWOULDBLOCK)
        std::fprintf(stderr, "regmill: %s\n", message(Msg::StateBusy, {path}).c_str());
    while (r != 0 && (errno == EWOULDBLOCK || errno == EINTR)) r = flock(fd, LOCK_EX);
    return r == 0;
}

// Device and inode number together identify a file, so a descriptor whose file was renamed over or
// deleted no longer matches the path.
bool still_at(int fd, const std::string& path) {
    struct stat held, now;
    return fstat(fd, &held) == 0 && stat(path.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
           held.st_ino == now.st_ino;
}

// The file that stands at path once the lock on it is ours: a run that
// replaced the file while we waited leaves us holding the old one, so look
// again. Returns the descriptor, or -1 with the message in why.
int open_locked(const std::string& path, std::string& why) {
    for (;;) {
        int fd = open_state(path, why);
        if (fd < 0) return -1;
        if (!lock(fd, path)) {
            ::close(fd);
            why = message(Msg::StateNotLockable, {path});
            return -1;
        }
        if (!still_at(fd, path)) {
            ::close(fd);
            continue;
        }
        // the end replaces the file: a folder that takes no temporary file
        // would lose the run's writes after they were sent
        std::string problem;
        if (!can_replace(path, problem)) {
            ::close(fd);
            why = message(Msg::StateRefused, {path, problem});
            return -1;
        }
        return fd;
    }
}

}  // namespace

// The maps are sorted, so the same board gives the same text. The line forms and digit counts have
// to match parse_line, which refuses others.
std::string state_text(const SimBoard& m) {
    std::string t = "# regmill simulated machine state\n";
    append(t, "cr0 %08X\nkbc %02X\nport92 %02X\n", m.cr0, m.kbc_output_port, m.port92);
    for (auto& [p, v] : m.ports) append(t, "port %04X %08X\n", p, v);
    for (std::size_t i = 0; i < m.indexed.size(); ++i)
        for (auto& [r, v] : m.indexed[i].regs) append(t, "reg %zX %08X %08X\n", i, r, v);
    for (auto& [n, v] : m.msrs) append(t, "msr %08X %016llX\n", n, static_cast<unsigned long long>(v));
    for (auto& [cpu, msrs] : m.cpu_msrs)
        for (auto& [n, v] : msrs) append(t, "cpumsr %X %08X %016llX\n", cpu, n, static_cast<unsigned long long>(v));
    for (std::size_t i = 0; i < m.memory.size(); ++i)
        for (auto& [off, v] : m.memory[i].regs)
            append(t, "mem %zX %016llX %016llX\n", i, static_cast<unsigned long long>(off), static_cast<unsigned long long>(v));
    for (std::size_t i = 0; i < m.memory.size(); ++i)
        for (auto& [sel, v] : m.memory[i].window)
            append(t, "memwin %zX %02llX %016llX\n", i, static_cast<unsigned long long>(sel), static_cast<unsigned long long>(v));
    for (const SimPci& d : m.pci) {
        t += "pci " + pci_name(d) + " ";
        for (std::size_t i = 0; i < d.size; ++i) append(t, "%02X", d.config[i]);
        t += "\n";
    }
    return t;
}

// Applies each line to m as it is read, so when false comes back the lines before the bad one have
// already taken effect. An empty text, as from a file just created, is accepted and leaves the
// board unchanged.
bool parse_state(const std::string& text, const std::string& path, SimBoard& m, MachineError& err) {
    std::size_t at = 0;
    for (int nr = 1; at < text.size(); ++nr) {
        std::size_t end = text.find('\n', at);
        // a last line without its line end was cut short
        if (end == std::string::npos || !parse_line(std::string_view(text).substr(at, end - at), m)) {
            err.set(Msg::MachineFileLine, {path, std::to_string(nr), message(Msg::StateBadLine)});
            return false;
        }
        at = end + 1;
    }
    return true;
}

StateFile::~StateFile() { release(); }

void StateFile::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool StateFile::load(const std::string& path, SimBoard& m, MachineError& err) {
    // Lets go of a file held from an earlier load, and with it the lock, before another lock is
    // waited for.
    release();
    std::string why;
    int fd = open_locked(path, why);
    if (fd < 0) {
        err.code = exit_code(Msg::MachineFileLine);
        err.message = why;
        return false;
    }
    struct stat st;
    std::string text;
    ReadResult r = fstat(fd, &st) != 0 ? ReadResult::unreadable : read_regular_fd(fd, kStateLimit, text);
    if (r != ReadResult::ok) {
        ::close(fd);
        err.set(Msg::WholeFileProblem, {path, read_problem(r, kStateLimit)});
        return false;
    }
    if (!parse_state(text, path, m, err)) {
        ::close(fd);
        return false;
    }
    // The members are set last, so after a failed load no descriptor is held and save refuses.
    path_ = path;
    fd_ = fd;
    // The low twelve bits are the permissions with set-user-ID, set-group-ID and sticky; save
    // gives them to the new file.
    mode_ = st.st_mode & 07777;
    return true;
}

bool StateFile::save(const SimBoard& m, std::string& why) {
    // Filled first, so that each return of false names the file.
    why = path_;
    if (fd_ < 0) return false;
    const std::string text = state_text(m);  // before anything is created
    if (text.size() > kStateLimit) return false;
    // a name of our own beside the file, created new: a link standing there is not followed
    std::string tmp = path_ + ".tmp.XXXXXX";
    // Created in the same folder, since rename cannot cross file systems; mkostemp writes the
    // chosen name into tmp.
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // mkostemp creates with mode 0600, hence the fchmod. The data must reach the disk before the
    // rename, or a crash could leave an empty or partial file under the real name.
    bool ok = write_all(fd, text.data(), text.size()) && fchmod(fd, mode_) == 0 && fsync(fd) == 0;
    // close stands first so that it runs even after a failed write.
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path_.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    sync_folder(path_);
    // Released after the rename: a run waiting on the lock wakes, finds through still_at that the
    // path names another file, and opens that one.
    release();
    return true;
}
