// regmill on a pseudo-terminal: the prompt, the keys, the editors, colours.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <utmp.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Removes each sequence that starts with ESC and [ up to its final byte in the range 40h to 7Eh,
// so cursor moves and screen clears go as well as colours. Carriage returns go too, which lets the
// tests match a plain \n although the terminal sends \r\n. Backspaces stay in the text. A sequence
// cut off at the end of the input swallows the rest, so callers strip the whole collected output
// again after more has arrived.
std::string strip_sgr(const std::string& s) {
    std::string r;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
            std::size_t j = i + 2;
            while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7E)) ++j;
            // Leaves i on the final byte, and the loop's own ++i steps past it. For ESC [ 0 m 4
            // that is i = 3, and the next character looked at is the 4 at position 4.
            i = j;
            continue;
        }
        if (s[i] != '\r') r.push_back(s[i]);
    }
    return r;
}

// A file that can't be opened gives an empty string, the same as an empty file.
std::string read_all(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The modes of a terminal as `stty -g` prints them.
std::string stty_g(const std::string& tty) {
    std::string out;
    // With -F the modes are read from the named device, so stty needs no controlling terminal of
    // its own. The result keeps its line end, which does no harm because the tests compare these
    // strings only as a whole.
    FILE* p = popen(("stty -g -F " + tty).c_str(), "r");
    if (!p) return out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}

using Env = std::vector<std::pair<std::string, std::string>>;

class Pty {
public:
    // The program on a new pseudo-terminal; env sets variables after the defaults.
    // input: the bytes standard input reads instead of the terminal (a pipe).
    explicit Pty(std::vector<std::string> args, const Env& env = {}, const std::string* input = nullptr) {
        char tmpl[] = "/tmp/regmill-tty-XXXXXX";
        dir_ = mkdtemp(tmpl);
        trace_ = dir_ + "/trace";
        struct winsize ws = {25, 80, 0, 0};
        int slave = -1;
        char name[256];
        if (openpty(&fd_, &slave, name, nullptr, &ws) != 0) return;
        tty_ = name;
        modes_before_ = stty_g(tty_);
        pid_ = fork();
        if (pid_ == 0) {
            close(fd_);
            if (login_tty(slave) != 0) _exit(97);
            if (input) {
                int keys[2];
                if (pipe(keys) != 0) _exit(96);
                if (write(keys[1], input->data(), input->size()) != static_cast<ssize_t>(input->size())) _exit(96);
                close(keys[1]);
                dup2(keys[0], 0);
                close(keys[0]);
            }
            if (chdir(REGMILL_TTY_DIR) != 0) _exit(99);
            struct rlimit no_core = {0, 0};
            setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT leaves no core file here
            setenv("REGMILL_MACHINE", "board.toml", 1);
            setenv("REGMILL_TRACE", trace_.c_str(), 1);
            setenv("TERM", "xterm", 1);
            setenv("LC_ALL", "C.UTF-8", 1);  // the German texts, whatever the tester's locale
            unsetenv("NO_COLOR");
            unsetenv("CHIPSET");
            for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
            std::vector<char*> argv;
            std::string bin = REGMILL_BINARY;
            argv.push_back(bin.data());
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(bin.c_str(), argv.data());
            _exit(98);
        }
        slave_ = slave;  // kept open: the terminal's modes can be read after the end
    }
    ~Pty() {
        if (pid_ > 0 && !done_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(fd_);
        if (slave_ >= 0) close(slave_);
        std::filesystem::remove_all(dir_);
    }
    // Reads until the text (SGR codes removed) holds s after what earlier expects consumed.
    bool expect(const std::string& s, int ms = 5000) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            std::string plain = strip_sgr(raw_);
            std::size_t p = plain.find(s, seen_);
            if (p != std::string::npos) {
                seen_ = p + s.size();
                return true;
            }
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
            if (left <= 0 || !pump(left)) {
                ADD_FAILURE() << "did not see '" << s << "' in:\n" << plain.substr(seen_);
                return false;
            }
        }
    }
    void send(const std::string& keys) {
        ASSERT_EQ(write(fd_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    int wait_exit() {
        const int status = wait_end();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& raw() const { return raw_; }
    int fd() const { return fd_; }
    // Waits for the end; returns the signal that ended the program, 0 if none.
    int wait_signal() {
        const int status = wait_end();
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    std::string plain() const { return strip_sgr(raw_); }
    pid_t pid() const { return pid_; }
    std::string modes() const { return stty_g(tty_); }
    const std::string& modes_before() const { return modes_before_; }
    // Waits until the output as written, escape sequences included, holds s after from; its position.
    std::size_t expect_raw(const std::string& s, std::size_t from, int ms = 3000) {
        for (int waited = 0; waited < ms; waited += 20) {
            std::size_t p = raw_.find(s, from);
            if (p != std::string::npos) return p;
            pump(20);
        }
        ADD_FAILURE() << "did not see the sequence after " << from;
        return std::string::npos;
    }
    // Waits until the terminal's modes are (or are no longer) those found before
    // the start. No event tells a change of modes: they are looked at every 2 ms.
    bool modes_become(bool before, int ms = 3000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            if ((modes() == modes_before_) == before) return true;
            pump(2);
        }
        return false;
    }
    std::string trace() const { return read_all(trace_); }

private:
    // Reads the output until the program has ended (at most 10 s), then what is
    // left. The end wakes the wait (a pidfd), so no run waits out a poll's time.
    int wait_end() {
        int status = 0;
        const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool killed = false;
        while (waitpid(pid_, &status, WNOHANG) != pid_) {
            if (!killed && std::chrono::steady_clock::now() > until) {
                ADD_FAILURE() << "the program did not end";
                kill(pid_, SIGKILL);
                killed = true;
            }
            pump(20, ended);
        }
        if (ended >= 0) close(ended);
        while (pump(0)) {
        }
        done_ = true;
        return status;
    }
    // Reads what the terminal has within ms; also returns early when fd `also` is readable.
    bool pump(int ms, int also = -1) {
        struct pollfd p[2] = {{fd_, POLLIN, 0}, {also, POLLIN, 0}};
        if (poll(p, 2, ms) <= 0 || !(p[0].revents & (POLLIN | POLLHUP | POLLERR))) return false;
        char buf[4096];
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0) return false;
        raw_.append(buf, static_cast<std::size_t>(n));
        return true;
    }
    pid_t pid_ = -1;
    int fd_ = -1;
    int slave_ = -1;
    std::string tty_, modes_before_;
    bool done_ = false;
    std::string dir_, trace_, raw_;
    std::size_t seen_ = 0;
};

const char kPrompt[] = " >> CR:Cont, ESC:halt, S,M:Display, I:Index, ?:Help, P,%,$:Pattern/Bin/Hex";
// The trailing blanks belong to the match, so a test can append the value directly, as in
// kHeader4E + "41".
const char kHeader4E[] = "INDEX=4Eh      ";

// Starts a SHOW pass and continues past the first prompt to the 4Eh prompt.
void at_4e(Pty& t) {
    // The asserts leave only this helper when they fail. On success the read mark stands behind
    // the second prompt, with register 4Eh shown and the program waiting for a key.
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("\r");
    ASSERT_TRUE(t.expect(kHeader4E));
    ASSERT_TRUE(t.expect(kPrompt));
}

// At the 4Eh prompt, writes 41h in the hex editor; the register shows it.
void write_41_at_4e(Pty& t) {
    at_4e(t);
    t.send("h");
    ASSERT_TRUE(t.expect("Eingabe in Hex, aktuell: $01"));
    t.send("4\r");
    ASSERT_TRUE(t.expect(std::string(kHeader4E) + "41"));
    ASSERT_TRUE(t.expect(kPrompt));
}

}  // namespace

// Walks through the whole of BOARD: 4Eh, 51h, the 32-bit index 70h, CR0 and the pair 52h/53h, then
// the closing ok. Each key is sent only after its prompt was seen, so a key can't be taken by an
// earlier prompt.
TEST(Tty, EnterAndUnknownKeysContinueToTheEnd) {
    Pty t({"BOARD"});
    at_4e(t);
    t.send("z");          // not in the table: continue
    ASSERT_TRUE(t.expect("INDEX=51h"));
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("\x1b[C");     // an arrow key: its second code is read and ignored
    ASSERT_TRUE(t.expect("INDEX32=70h"));
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("\r");
    ASSERT_TRUE(t.expect("CR0"));
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("\r");
    ASSERT_TRUE(t.expect("INDEX=52h/53h        ABCD; pair"));
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("\r");
    ASSERT_TRUE(t.expect("ok"));
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Tty, EscapeAndQHalt) {
    // Every one of these keys ends the run, so each needs a program of its own.
    for (const char* key : {"\x1b", "q", "Q"}) {
        Pty t({"BOARD"});
        at_4e(t);
        t.send(key);
        EXPECT_EQ(t.wait_exit(), 0) << key;
        // Halting is a success by its exit code but skips the closing ok. The output is complete
        // at this point because wait_exit has drained it.
        EXPECT_EQ(t.plain().find("ok"), std::string::npos) << key;
    }
}

TEST(Tty, HelpListsTheKeysAndPromptsAgain) {
    Pty t({"BOARD"});
    at_4e(t);
    t.send("?");
    // The text is matched in one piece, so a changed, missing or reordered line fails. The two
    // escaped bytes are the UTF-8 form of an umlaut.
    ASSERT_TRUE(t.expect("\nS         : Toggle Display: Bedeutung  aller Bits / nur aktives Bit \n"
                         "M         : Toggle Pattern: Bitmuster oder Bit-Liste\n"
                         "R         : Repeat, Wiederholung \n"
                         "%bb..     : (oder Bbb Eingabe bin\xc3\xa4r mit 8, 16 oder 32 Bits\n"
                         "&         : ebenso, da % nicht batchtauglich\n"
                         "$nn       : (oder Hnn Eingabe in Hex\n"
                         "Pnnn:=bbb : Pattern, Eingabe mit Bitnummer(n):=bbb, z.B. 765:=101\n"
                         "Inn       : (oder /nn), neuer Index\n"
                         "?         : help\n"
                         "Q, ESC    : halt\n"
                         "CR        :(oder sonst) weiter\n"
                         "\n"));
    ASSERT_TRUE(t.expect(kPrompt));  // nothing redisplayed
    // Searches from the last key line of the help onwards, since the header is also in the output
    // from before the help.
    EXPECT_EQ(t.plain().find(kHeader4E, t.plain().find("CR        :")), std::string::npos);
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

// In English: the key help, the editor's prompt and the prompt's own
// letters (which are the keys) as the catalogue has them.
TEST(Tty, EnglishKeyHelpAndEditor) {
    Pty t({"BOARD"}, {{"LC_ALL", "en_US.UTF-8"}});
    at_4e(t);
    t.send("?");
    ASSERT_TRUE(t.expect("S         : toggle display: meaning of all bits / active bit only"));
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("h");
    ASSERT_TRUE(t.expect("Entry in hex, now: $01"));
    t.send("\x1b");
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_EQ(t.plain().find("Eingabe"), std::string::npos);
}

// The editors at a register's prompt, one row a key: the keys before it
// and the register they lead to, the editor's line, what is typed in it
// and its echo (in colour where raw is given), the key that ends it, the
// register shown again, and the write the trace holds ("" for none).
struct EditorCase {
    const char* name;
    const char* before;
    const char* at;
    const char* key;
    const char* editor;
    const char* typed;
    const char* echo;
    const char* raw;
    const char* end;
    const char* shown;
    const char* write;
};

const EditorCase kEditorCases[] = {
    {"hex shows the typed digit in red and writes", "", kHeader4E, "h", "Eingabe in Hex, aktuell: $01", "4", "4",
     "\x1b[0;31m4", "\r", "INDEX=4Eh      41", "out 8 0022 4E\npause\nout 8 0023 41\n"},
    {"escape in the editor leaves the value", "", kHeader4E, "$", "aktuell: $01", "9", "9", "", "\x1b",
     "INDEX=4Eh      01", ""},
    {"bits with arrows: right, left, then bits 7 and 5", "", kHeader4E, "%", "Eingabe Bin\xc3\xa4r, aktuell: %00000001",
     "\x1b[C\x1b[D" "1\x1b[C" "1", "", "", "\r", "INDEX=4Eh      A1", "out 8 0022 4E\npause\nout 8 0023 A1\n"},
    {"& enters bits too", "", kHeader4E, "&", "Eingabe Bin\xc3\xa4r, aktuell: %00000001", "", "", "", "\x1b",
     "INDEX=4Eh      01", ""},
    {"b enters bits too", "", kHeader4E, "b", "Eingabe Bin\xc3\xa4r, aktuell: %00000001", "", "", "", "\x1b",
     "INDEX=4Eh      01", ""},
    {"B enters bits too", "", kHeader4E, "B", "Eingabe Bin\xc3\xa4r, aktuell: %00000001", "", "", "", "\x1b",
     "INDEX=4Eh      01", ""},
    {"a pattern sets chosen bits", "\r", "INDEX=51h      00", "p", "Eingabeform: Bit(s):=Wert  :", "765:=101", "", "",
     "\r", "INDEX=51h      A0", "out 8 0022 51\npause\nout 8 0023 A0\n"},
};

TEST(Tty, EditorsAtThePrompt) {
    for (const EditorCase& c : kEditorCases) {
        SCOPED_TRACE(c.name);
        Pty t({"BOARD"});
        at_4e(t);
        if (*c.before) {
            t.send(c.before);
            ASSERT_TRUE(t.expect(c.at));
            ASSERT_TRUE(t.expect(kPrompt));
        }
        t.send(c.key);
        ASSERT_TRUE(t.expect(c.editor));
        if (*c.typed) t.send(c.typed);
        if (*c.echo) {
            ASSERT_TRUE(t.expect(c.echo));
        }
        if (*c.raw) {
            EXPECT_NE(t.raw().find(c.raw), std::string::npos);
        }
        t.send(c.end);
        ASSERT_TRUE(t.expect(c.shown));  // shown again, with its new value
        ASSERT_TRUE(t.expect(kPrompt));
        t.send("q");
        EXPECT_EQ(t.wait_exit(), 0);
        if (*c.write) {
            EXPECT_NE(t.trace().find(c.write), std::string::npos);
        } else {
            EXPECT_EQ(t.trace().find("out 8 0023"), std::string::npos);
        }
    }
}

// Chains the jumps in one run to cover each change of kind: index to index, index to CR0, CR0 back
// to an index, and index to a list of two.
TEST(Tty, IndexKeyJumpsToARegisterAndToCr0) {
    Pty t({"BOARD"});
    at_4e(t);
    t.send("i");
    ASSERT_TRUE(t.expect("neuer Index:$"));
    t.send("51\r");
    ASSERT_TRUE(t.expect("INDEX=51h"));
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("/");
    ASSERT_TRUE(t.expect("neuer Index:$"));
    t.send("cr0\r");
    ASSERT_TRUE(t.expect("\nCR0\nCR0          0     0;0/1 PE: disabled"));
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("i");
    t.send("4E\r");  // from CR0 back to an index register
    ASSERT_TRUE(t.expect(kHeader4E));
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("i");
    t.send("52/53\r");  // an index list
    ASSERT_TRUE(t.expect("INDEX=52h/53h        ABCD; pair"));
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("h");
    ASSERT_TRUE(t.expect("Eingabe in Hex, aktuell: $ABCD"));
    t.send("1234\r");  // low byte to the first index, high byte to the second
    ASSERT_TRUE(t.expect("INDEX=52h/53h        1234; pair"));
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

// Before the first register of a pass nothing is shown: the edit keys do
// nothing, the toggles need no restart, and no port is touched.
TEST(Tty, BeforeTheFirstRegisterNoEditAndNoRestart) {
    Pty t({"BOARD"});
    ASSERT_TRUE(t.expect(kPrompt));
    // The toggles o and m are sent twice and so end where they began, while s is sent once and has
    // to show its effect at the first register.
    for (const char* key : {"h", "$", "%", "&", "b", "p", "r", "x", "o", "o", "m", "m", "s"}) {
        t.send(key);
        ASSERT_TRUE(t.expect(kPrompt)) << key;
    }
    t.send("\r");
    ASSERT_TRUE(t.expect(kHeader4E));
    ASSERT_TRUE(t.expect("; mode: zero: one"));  // S took effect
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
    const std::string plain = t.plain();
    EXPECT_EQ(plain.find("Eingabe"), std::string::npos);
    // The first and the last occurrence are the same one, so the header was printed exactly once.
    EXPECT_EQ(plain.find(kHeader4E), plain.rfind(kHeader4E));  // shown once: the pass went on
    // The whole trace is compared, so one extra port access would fail. The int3 stands before the
    // first cli because the keys were handled before any register was read.
    EXPECT_EQ(t.trace(), "int3\ncli\nout 8 0022 4E\npause\nin 8 0023 01\npopf IF=1\n");
}

TEST(Tty, BeforeTheFirstRegisterTheIndexKeyStillJumps) {
    Pty t({"BOARD"});
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("i");
    ASSERT_TRUE(t.expect("neuer Index:$"));
    t.send("51\r");
    ASSERT_TRUE(t.expect("INDEX=51h      00; other\n51h        7-0 00000000;"));
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
    // A jump from the first prompt passes over 4Eh without showing it.
    EXPECT_EQ(t.plain().find(kHeader4E), std::string::npos);
}

// A jump shows the register from its own index line, with its bit fields,
// also when the step was taken at that very line.
TEST(Tty, JumpToTheNextRegisterShowsItsBitFields) {
    Pty t({"BOARD"});
    at_4e(t);  // this prompt is taken at the INDEX 51 line
    t.send("i");
    ASSERT_TRUE(t.expect("neuer Index:$"));
    t.send("51\r");
    ASSERT_TRUE(t.expect("INDEX=51h      00; other\n51h        7-0 00000000;"));
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("\r");
    ASSERT_TRUE(t.expect("INDEX32=70h"));
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
    const std::string plain = t.plain();
    EXPECT_EQ(plain.find(kHeader4E), plain.rfind(kHeader4E));  // the file is not shown again from its top
}

// An index that isn't found is no error for the exit code: the message appears, the run goes to
// its ok and ends with 0.
TEST(Tty, JumpToAnIndexNoLineNamesSaysSo) {
    Pty t({"BOARD"});
    at_4e(t);
    t.send("i");
    ASSERT_TRUE(t.expect("neuer Index:$"));
    t.send("99\r");
    ASSERT_TRUE(t.expect("Register 99 nicht gefunden\n"));
    ASSERT_TRUE(t.expect("ok"));
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_EQ(t.trace(), "cli\nout 8 0022 4E\npause\nin 8 0023 01\npopf IF=1\n");  // only 4Eh was read
}

TEST(Tty, DisplayTogglesRedisplayTheRegister) {
    Pty t({"BOARD"});
    at_4e(t);
    t.send("s");
    ASSERT_TRUE(t.expect(kHeader4E));
    ASSERT_TRUE(t.expect("; mode: zero: one"));
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("m");
    // The bit list gives each bit a line of its own with a mask in front; 10000000 is the line of
    // bit 7.
    ASSERT_TRUE(t.expect("4Eh 10000000:    0;0/1 gate"));
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("o");  // the port trace; 4Eh comes from the read cache, 51h from the port
    ASSERT_TRUE(t.expect(kHeader4E));
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("\r");
    // This line shows the read of port 23h with the value 00 of register 51h, so the trace
    // switched on at 4Eh stays on for the next register.
    ASSERT_TRUE(t.expect("  << in    8 Bit =>  8 Bit 00000023 00000000"));
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("r");
    ASSERT_TRUE(t.expect("INDEX=51h"));
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("x");
    ASSERT_TRUE(t.expect("INDEX=51h"));
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_NE(t.trace().find("int3"), std::string::npos);
}

TEST(Tty, ColoursOfTheBannerInTheDosLook) {
    Pty t({"BOARD", "--color=dos"});
    ASSERT_TRUE(t.expect(kPrompt));
    EXPECT_NE(t.raw().find("\x1b[0;97;47m\x1b[H\x1b[2JKonfigurationsdatei: \x1b[0;31;47mBOARD"), std::string::npos);
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Tty, ResetMessageOfOptionD) {
    Pty t({"BOARD", "DEBUG=D"});
    // The literal is split because a hex escape takes in every hex digit that follows, and the two
    // letters f would become part of it.
    ASSERT_TRUE(t.expect("###ge\xc3\xb6" "ffnet: BOARD.CFG"));
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("\r");
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("r");
    ASSERT_TRUE(t.expect("###Reset: BOARD.CFG"));
    ASSERT_TRUE(t.expect(kHeader4E));
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

// The program stops after each echoed line and takes one key: b and the blank both go on to the
// next line, q ends the run.
TEST(Tty, OptionWWaitsAfterEachEchoedLine) {
    Pty t({"BOARD", "DEBUG=ZW"});
    ASSERT_TRUE(t.expect("##  1   TRUE  0  TRUE MODE INDEX"));
    t.send("b");  // the breakpoint, then on
    ASSERT_TRUE(t.expect("##  2   TRUE  0  TRUE INDEXPORT 22"));
    t.send(" ");
    ASSERT_TRUE(t.expect("##  3   TRUE  0  TRUE DATENPORT 23"));
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_NE(t.trace().find("int3"), std::string::npos);
}

TEST(Tty, TerminalIsRestoredWhenInterrupted) {
    Pty t({"BOARD"});
    ASSERT_TRUE(t.expect(kPrompt));
    ASSERT_TRUE(t.modes_become(false)) << "no raw mode at the prompt";
    struct termios raw;
    ASSERT_EQ(tcgetattr(t.fd(), &raw), 0);
    EXPECT_EQ(raw.c_lflag & ICANON, 0u);
    t.send("\x03");  // Ctrl-C
    EXPECT_EQ(t.wait_signal(), SIGINT);
    struct termios after;
    ASSERT_EQ(tcgetattr(t.fd(), &after), 0);
    EXPECT_NE(after.c_lflag & ICANON, 0u);
    EXPECT_NE(after.c_lflag & ECHO, 0u);
    EXPECT_NE(t.raw().find("\x1b[0m"), std::string::npos);
}

TEST(Tty, RedirectedOutputNeverWaitsForAKey) {
    int in[2];
    ASSERT_EQ(pipe(in), 0);  // a key source that never sends anything
    char tmpl[] = "/tmp/regmill-redir-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string out = dir + "/out";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(REGMILL_TTY_DIR) != 0) _exit(99);
        dup2(in[0], 0);
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        setenv("REGMILL_MACHINE", "board.toml", 1);
        execl(REGMILL_BINARY, REGMILL_BINARY, "BOARD", static_cast<char*>(nullptr));
        _exit(98);
    }
    close(in[0]);
    int status = 0;
    for (int i = 0; i < 1000 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(5000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "waited for a key";
    }
    close(in[1]);
    std::string text = read_all(out);
    EXPECT_EQ(text.find(kPrompt), std::string::npos);
    EXPECT_NE(text.find("\nok\n"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(Tty, EndingSignalsAtThePromptRestoreTheTerminalModes) {
    for (int sig : {SIGTERM, SIGQUIT, SIGHUP, SIGINT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGSEGV, SIGBUS, SIGFPE, SIGABRT}) {
        Pty t({"BOARD"});
        ASSERT_TRUE(t.expect(kPrompt));
        // The signal must meet the program in raw mode; sent earlier, it would find nothing to
        // restore and the check of the modes would prove nothing.
        ASSERT_TRUE(t.modes_become(false)) << "no raw mode at the prompt";
        // Marks the output so far, so that a colour reset from before the signal can't satisfy the
        // last check.
        const std::size_t at_prompt = t.raw().size();
        kill(t.pid(), sig);
        EXPECT_EQ(t.wait_signal(), sig);
        EXPECT_EQ(t.modes(), t.modes_before()) << strsignal(sig);
        EXPECT_NE(t.raw().find("\x1b[0m", at_prompt), std::string::npos) << strsignal(sig);  // the terminal's own colours
    }
}

// A request to end at the prompt after a write ends the run in order: the
// simulated PC's state keeps the write, and the program still ends by the signal.
TEST(Tty, EndRequestAtThePromptKeepsTheSimulatedState) {
    char tmpl[] = "/tmp/regmill-signal-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    for (int sig : {SIGTERM, SIGINT, SIGQUIT, SIGHUP}) {
        const std::string state = dir + "/state" + std::to_string(sig);
        Pty t({"BOARD"}, {{"REGMILL_STATE", state}});
        ASSERT_NO_FATAL_FAILURE(write_41_at_4e(t));
        ASSERT_TRUE(t.modes_become(false));
        kill(t.pid(), sig);
        EXPECT_EQ(t.wait_signal(), sig) << strsignal(sig);
        EXPECT_EQ(t.modes(), t.modes_before()) << strsignal(sig);
        EXPECT_NE(read_all(state).find("\nreg 0 0000004E 00000041\n"), std::string::npos) << strsignal(sig);
    }
    std::filesystem::remove_all(dir);
}

TEST(Tty, StopAndContinueAtThePrompt) {
    Pty t({"BOARD", "--color=dos"});
    at_4e(t);
    ASSERT_TRUE(t.modes_become(false));
    const std::size_t at_prompt = t.raw().size();
    kill(t.pid(), SIGTSTP);
    EXPECT_TRUE(t.modes_become(true)) << "modes not restored for the stop";
    kill(t.pid(), SIGCONT);
    EXPECT_TRUE(t.modes_become(false)) << "raw mode not back after the stop";
    const std::size_t reset = t.expect_raw("\x1b[0m\r", at_prompt);  // the terminal's own colours for the stop
    ASSERT_NE(reset, std::string::npos);
    EXPECT_NE(t.expect_raw("\x1b[0;97;47m", reset), std::string::npos);  // the program's back after it
    t.send("s");  // a single key, no line end: read at once in raw mode
    ASSERT_TRUE(t.expect(kHeader4E));
    ASSERT_TRUE(t.expect("; mode: zero: one"));
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_EQ(t.modes(), t.modes_before());
}

TEST(Tty, NormalEndLeavesTheTerminalsOwnColours) {
    Pty t({"BOARD"});
    at_4e(t);
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
    const std::string& raw = t.raw();
    const std::size_t last = raw.rfind("\x1b[");
    ASSERT_NE(last, std::string::npos);
    // The last sequence that begins with ESC [ 0 is cut to four characters; a colour such as ESC [
    // 0 ; 3 1 m would give a semicolon in place of the m.
    EXPECT_EQ(raw.substr(raw.rfind("\x1b[0"), 4), "\x1b[0m");  // the last colour set: SGR 0, not grey on black
    EXPECT_EQ(raw.find("\x1b[0;37;40m"), std::string::npos);
}

// Every escape sequence of a run in xterm, each once, in the order first seen.
std::vector<std::string> escape_sequences(const std::string& raw) {
    std::vector<std::string> seen;
    for (std::size_t i = raw.find('\x1b'); i != std::string::npos; i = raw.find('\x1b', i + 1)) {
        std::size_t j = i + 2;
        while (j < raw.size() && !(raw[j] >= 0x40 && raw[j] <= 0x7E)) ++j;
        const std::string seq = raw.substr(i, j + 1 - i);
        if (std::find(seen.begin(), seen.end(), seq) == seen.end()) seen.push_back(seq);
    }
    return seen;
}

// The terminal's own colours: no background, no screen clear; red values,
// green keywords, and the terminal's own foreground for the rest. Walks the
// keys that write in colour: a redisplay, the hex editor, the help.
TEST(Tty, XtermKeepsItsOwnForegroundAndBackground) {
    Pty t({"BOARD"});
    at_4e(t);
    t.send("s");
    ASSERT_TRUE(t.expect("; mode: zero: one"));
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("h");
    ASSERT_TRUE(t.expect("aktuell: $01"));
    t.send("4\x1b");
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("?");
    ASSERT_TRUE(t.expect("CR        :"));
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
    const std::string& raw = t.raw();
    EXPECT_NE(raw.find("Konfigurationsdatei: \x1b[0;31mBOARD"), std::string::npos);
    std::string listed;
    for (const std::string& seq : escape_sequences(raw)) {
        listed += " ESC" + seq.substr(1);
        const bool colour = seq.back() == 'm', cursor = seq.find_first_of("ABCD", 2) == seq.size() - 1;
        EXPECT_TRUE(colour || cursor) << "ESC" << seq.substr(1);
        EXPECT_EQ(seq.find(";4"), std::string::npos) << "a background: ESC" << seq.substr(1);
        EXPECT_EQ(seq.find(";10"), std::string::npos) << "a background: ESC" << seq.substr(1);
    }
    for (const char* seq : {"\x1b[0m", "\x1b[0;31m", "\x1b[0;32m"})
        EXPECT_NE(raw.find(seq), std::string::npos) << "ESC" << seq + 1;
    std::printf("escape sequences seen:%s\n", listed.c_str());
}

// --color: never writes no colour on a terminal, always colours a pipe,
// NO_COLOR set but empty is no request.
TEST(Tty, ColorOptionAndAnEmptyNoColor) {
    {
        Pty t({"BOARD", "--color=never", "/Q", "4E=41"});
        EXPECT_EQ(t.wait_exit(), 0);
        EXPECT_EQ(t.raw().find("\x1b[0"), std::string::npos);
        EXPECT_NE(t.plain().find("ok"), std::string::npos);
    }
    {
        Pty t({"BOARD", "/Q", "4E=41"}, {{"NO_COLOR", ""}});
        EXPECT_EQ(t.wait_exit(), 0);
        EXPECT_NE(t.raw().find("\x1b[0;31mBOARD"), std::string::npos);
    }
    {
        Pty t({"BOARD", "--color=always", "/Q", "4E=41"}, {{"NO_COLOR", "1"}});
        EXPECT_EQ(t.wait_exit(), 0);
        EXPECT_NE(t.raw().find("\x1b[0;31mBOARD"), std::string::npos);  // asked for: colours, not marks
    }
}

// Keys from a pipe, output on the terminal: the keys are taken as they
// come, and at their end the report goes on to its end without prompts
// instead of asking for ever, one row a key source: its keys and the
// prompts shown (those answered and the one that met the end).
struct PipedKeysCase {
    const char* name;
    std::string keys;
    std::size_t prompts;
};

const PipedKeysCase kPipedKeysCases[] = {
    {"past the first prompt, then the end of the keys", "\r", 2},
    // the step asks again after an unknown escape sequence, the bit editor
    // left by Esc and a sequence cut off by the end (found by the keys fuzz target)
    {"the keys end while the step asks again", "\x1b[\x1b%\x1b[?", 4},
    {"the same after the first prompt", "\r\x1b[\x1b%\x1b[?", 5},
    {"no keys at all", "", 1},
};

TEST(Tty, PipedKeysThenTheReportToItsEnd) {
    for (const PipedKeysCase& c : kPipedKeysCases) {
        SCOPED_TRACE(c.name);
        Pty t({"BOARD"}, {}, &c.keys);
        EXPECT_EQ(t.wait_exit(), 0);
        const std::string plain = t.plain();
        for (const char* reg : {"INDEX=4Eh", "INDEX=51h", "INDEX32=70h", "CR0", "INDEX=52h/53h"})
            EXPECT_NE(plain.find(reg), std::string::npos) << reg;
        EXPECT_NE(plain.find("\nok"), std::string::npos);
        std::size_t prompts = 0;
        for (std::size_t at = plain.find(kPrompt); at != std::string::npos; at = plain.find(kPrompt, at + 1)) ++prompts;
        EXPECT_EQ(prompts, c.prompts);
    }
}

// Standard output and standard error on one terminal: the message once,
// as standard error has it.
TEST(Tty, AnErrorOnceOnOneTerminal) {
    Pty t({"BOARD", "99"});
    EXPECT_EQ(t.wait_exit(), 10);
    const std::string plain = t.plain();
    const std::size_t at = plain.find("regmill: Fehler, Register 99 nicht gefunden");
    ASSERT_NE(at, std::string::npos) << plain;
    EXPECT_EQ(plain.find("Fehler, Register 99", at + 20), std::string::npos) << plain;
}

TEST(Tty, NoColorMarksTheHighlightByReverseVideo) {
    Pty t({"BOARD"}, {{"NO_COLOR", "1"}});
    at_4e(t);
    t.send("s");
    ASSERT_TRUE(t.expect("; mode: zero: one"));
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("h");
    ASSERT_TRUE(t.expect("aktuell: $01"));
    t.send("4");
    ASSERT_TRUE(t.expect("4"));
    t.send("\x1b");
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
    const std::string& raw = t.raw();
    EXPECT_NE(raw.find("Konfigurationsdatei: \x1b[0;7mBOARD"), std::string::npos);
    EXPECT_NE(raw.find("\x1b[0;7mzero"), std::string::npos);  // the active meaning
    EXPECT_NE(raw.find("\x1b[0;7m4"), std::string::npos);     // the typed digit
    // These prefixes cover foreground, background and bright foreground colours. The message
    // starts one character later, so the escape itself isn't printed to the tester's terminal.
    for (const char* colour : {"\x1b[0;3", "\x1b[0;4", "\x1b[0;9"}) EXPECT_EQ(raw.find(colour), std::string::npos) << colour + 1;
}

TEST(Tty, DumbTerminalGetsNoEscapeSequence) {
    Pty t({"BOARD"}, {{"TERM", "dumb"}});
    at_4e(t);
    t.send("%");
    ASSERT_TRUE(t.expect("Eingabe Bin\xc3\xa4r, aktuell: %00000001"));
    t.send("\x1b[C\x1b[D" "1\x1b[C" "1\r");  // right, left, then bits 7 and 5
    ASSERT_TRUE(t.expect(std::string(kHeader4E) + "A1"));
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_EQ(t.raw().find('\x1b'), std::string::npos);
    // Eight backspaces bring the cursor from behind the last digit to bit 7. The right arrow is
    // done by writing the 0 under the cursor once more, the left arrow by one backspace.
    EXPECT_NE(t.raw().find("%00000001\b\b\b\b\b\b\b\b0\b"), std::string::npos) << t.raw().substr(t.raw().find("%00000001"), 40);  // moves by backspace and rewriting
}

TEST(Tty, EditorWriteIsJournalledWithItsUndoCommand) {
    char tmpl[] = "/tmp/regmill-journal-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    {
        Pty t({"BOARD", "--journal=" + dir + "/j"});
        ASSERT_NO_FATAL_FAILURE(write_41_at_4e(t));
        t.send("q");
        EXPECT_EQ(t.wait_exit(), 0);
    }
    const std::string journal = read_all(dir + "/j");
    EXPECT_NE(journal.find(" machine=board.toml file=BOARD mode=INDEX ports=0022/0023 index=0000004E width=8 old=01 new=41 read=41 state=done    undo=4E=$01\n"),
              std::string::npos) << journal;
    const std::string undo = read_all(dir + "/j.undo.dat");
    EXPECT_NE(undo.find("\n4E=$01\n"), std::string::npos) << undo;
    std::filesystem::remove_all(dir);
}

// A run holds its journal from start to end, but not while it waits for a
// key: another run journals into it meanwhile, and the waiting run's line
// (its state and value read back kept until then) is complete before it.
TEST(Tty, JournalIsLetGoOfWhileWaitingForAKey) {
    char tmpl[] = "/tmp/regmill-journal-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    {
        Pty t({"BOARD", "--journal=" + dir + "/j"});
        ASSERT_NO_FATAL_FAILURE(write_41_at_4e(t));
        const std::string other = std::string("cd ") + REGMILL_TTY_DIR + " && REGMILL_MACHINE=board.toml timeout 20 " +
                                  REGMILL_BINARY + " BOARD 4E=07 --journal=" + dir + "/j > /dev/null 2>&1";
        EXPECT_EQ(std::system(other.c_str()), 0);
        const std::string journal = read_all(dir + "/j");
        const std::size_t first = journal.find(" old=01 new=41 read=41 state=done    undo=4E=$01\n");
        EXPECT_NE(first, std::string::npos) << journal;
        EXPECT_GT(journal.find(" old=01 new=07 read=-- state=done    undo=4E=$01\n"), first) << journal;
        t.send("q");
        EXPECT_EQ(t.wait_exit(), 0);
    }
    std::filesystem::remove_all(dir);
}

// A write at an index line that names several registers shows that line
// again, found by its place in the file, not the earlier line that names
// its first index; a jump with I still finds the first line of an index.
TEST(Tty, WriteAtAnIndexListShowsTheSameLineAgain) {
    const std::string examples = std::string(REGMILL_TTY_DIR) + "/../../examples";
    Pty t({examples + "/BOARD.CFG"}, {{"REGMILL_MACHINE", examples + "/board.toml"}});
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("\r");
    for (const char* header : {"INDEX=50h      AA", "INDEX=51h      3C", "INDEX=50h/51h        3CAA"}) {
        ASSERT_TRUE(t.expect(header));
        ASSERT_TRUE(t.expect(kPrompt));
        // Enter is left out after the list line, because the editor has to be opened at exactly
        // that prompt.
        if (std::string(header).find("/") == std::string::npos) t.send("\r");
    }
    t.send("$");
    ASSERT_TRUE(t.expect("Eingabe in Hex, aktuell: $3CAA"));
    const std::size_t from = t.plain().size();
    t.send("1234\r");
    ASSERT_TRUE(t.expect("INDEX=50h/51h        1234; cache and timing as one word"));
    ASSERT_TRUE(t.expect(kPrompt));
    // The first header after the entry and the first header of the list must be at the same
    // position.
    EXPECT_EQ(t.plain().find("INDEX=", from), t.plain().find("INDEX=50h/51h", from));  // no other register between
    t.send("\r");
    ASSERT_TRUE(t.expect("INDEX=53h"));  // the pass goes on after that line
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("i");
    ASSERT_TRUE(t.expect("neuer Index:$"));
    t.send("50\r");
    ASSERT_TRUE(t.expect("INDEX=50h      34; cache control"));
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("$");
    ASSERT_TRUE(t.expect("Eingabe in Hex, aktuell: $34"));
    t.send("56\r");
    ASSERT_TRUE(t.expect("INDEX=50h      56; cache control"));
    ASSERT_TRUE(t.expect(kPrompt));
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
    const std::string trace = t.trace();
    // 1234 is split into 34 for index 50 and 12 for index 51. The two later searches start at this
    // position, so the high byte and the single write of 56 must come after the low byte.
    const std::size_t low = trace.find("out 8 0022 50\npause\nout 8 0023 34\n");
    EXPECT_NE(low, std::string::npos) << trace;
    EXPECT_NE(trace.find("out 8 0022 51\npause\nout 8 0023 12\n", low), std::string::npos) << trace;
    EXPECT_NE(trace.find("out 8 0022 50\npause\nout 8 0023 56\n", low), std::string::npos) << trace;
}
