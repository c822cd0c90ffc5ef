#include "platform/term/terminal.h"

#include <csignal>
#include <cerrno>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {
// Read by the signal handlers, so plain and apart from every other state.
struct termios g_saved;  // the modes found before raw mode
struct termios g_raw;    // raw mode, put back after a stop
volatile sig_atomic_t g_raw_fd = -1;
volatile sig_atomic_t g_out_fd = 1;
volatile sig_atomic_t g_colors = 0;
// The last colour sequence written, sent again when the program continues.
char g_sgr[64];
volatile sig_atomic_t g_sgr_len = 0;

// The signals whose default action ends the program; the first four are a
// user's or system's request to end, met in order.
const int kEndRequests[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
const int kEndingSignals[] = {SIGALRM, SIGUSR1, SIGUSR2, SIGSEGV, SIGBUS, SIGFPE, SIGABRT};
volatile sig_atomic_t g_end_request = 0;
int g_out_error = 0;  // why standard output took no more, 0 while it takes all
InputWaitHandler g_input_wait_handler = nullptr;

void put(const char* s, std::size_t n) {
    ssize_t r = ::write(g_out_fd, s, n);
    (void)r;
}

// The terminal's own modes and colours; only async-signal-safe calls.
void restore_for_signal() {
    if (g_raw_fd >= 0) tcsetattr(g_raw_fd, TCSANOW, &g_saved);
    if (g_colors) {
        static const char reset[] = "\x1b[0m\r\n";
        put(reset, sizeof reset - 1);
    }
}

void on_ending_signal(int sig) {
    restore_for_signal();
    signal(sig, SIG_DFL);
    raise(sig);  // delivered when the handler returns: the default end
}

void on_end_request(int sig) {
    if (g_end_request) return on_ending_signal(sig);  // asked again: at once
    restore_for_signal();
    g_end_request = sig;
}

// One write into a closed pipe may raise SIGPIPE twice: never "asked again".
void on_pipe(int sig) {
    if (g_end_request) return;
    restore_for_signal();
    g_end_request = sig;
}

void on_continue(int) {
    const int saved = errno;
    // only in the foreground: a background process changing the modes is stopped again
    if (g_raw_fd >= 0 && tcgetpgrp(g_raw_fd) == getpgrp()) tcsetattr(g_raw_fd, TCSANOW, &g_raw);
    if (g_colors && g_sgr_len > 0) put(g_sgr, static_cast<std::size_t>(g_sgr_len));
    errno = saved;
}

void install(int sig, void (*handler)(int)) {
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// Ctrl-Z: the terminal as it was, then the stop itself; SIGCONT undoes it.
void on_stop(int) {
    const int saved = errno;
    restore_for_signal();
    signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);  // stopped here until SIGCONT
    install(SIGTSTP, on_stop);
    errno = saved;
}
}  // namespace

bool term_is_tty(int fd) { return isatty(fd) == 1; }

bool term_same_terminal(int fd1, int fd2) {
    struct stat a, b;
    return isatty(fd1) == 1 && isatty(fd2) == 1 && fstat(fd1, &a) == 0 && fstat(fd2, &b) == 0 && a.st_rdev == b.st_rdev;
}

void term_write_all(int fd, std::string_view s) {
    const bool out = fd == g_out_fd;
    if (out && g_out_error) return;  // the rest of a report that cannot be written
    while (!s.empty()) {
        ssize_t n = ::write(fd, s.data(), s.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (!out) return;
            g_out_error = n < 0 ? errno : ENOSPC;
            // a closed pipe (regmill ... | head) is a request to end, as INT
            // is: the run ends in order and then by SIGPIPE, quietly
            if (g_out_error == EPIPE && !g_end_request) g_end_request = SIGPIPE;
            return;
        }
        s.remove_prefix(static_cast<std::size_t>(n));
    }
}

int term_output_error() { return g_out_error; }

void term_set_input_wait_handler(InputWaitHandler h) { g_input_wait_handler = h; }

void term_before_input_wait() {
    if (g_input_wait_handler) g_input_wait_handler();
}

int term_read(int fd, std::string& chunk, int timeout_ms) {
    term_before_input_wait();
    if (timeout_ms >= 0) {
        struct pollfd p = {fd, POLLIN, 0};
        int r;
        do r = poll(&p, 1, timeout_ms);
        while (r < 0 && errno == EINTR && !g_end_request);
        if (r == 0) return 0;
        if (r < 0) return -1;
    }
    char buf[256];
    ssize_t n;
    do n = ::read(fd, buf, sizeof buf);
    while (n < 0 && errno == EINTR && !g_end_request);
    if (n <= 0) return -1;
    chunk.assign(buf, static_cast<std::size_t>(n));
    return static_cast<int>(n);
}

bool term_raw(int fd) {
    if (!isatty(fd) || tcgetattr(fd, &g_saved) != 0) return false;
    g_raw = g_saved;
    g_raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    g_raw.c_cc[VMIN] = 1;
    g_raw.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &g_raw) != 0) return false;
    g_raw_fd = fd;
    return true;
}

void term_restore(int fd) {
    if (g_raw_fd == fd) tcsetattr(fd, TCSANOW, &g_saved);
    g_raw_fd = -1;
}

void term_set_output(int out_fd, bool colors) {
    g_out_fd = out_fd;
    g_colors = colors;
}

void term_note_colours(std::string_view sgr) {
    g_sgr_len = 0;
    if (sgr.size() > sizeof g_sgr) return;
    sgr.copy(g_sgr, sgr.size());
    g_sgr_len = static_cast<sig_atomic_t>(sgr.size());
}

void term_install_signal_handlers() {
    for (int sig : kEndRequests) install(sig, on_end_request);
    for (int sig : kEndingSignals) install(sig, on_ending_signal);
    // a write into a closed pipe then fails with EPIPE instead of ending
    // the program before the simulated PC's state is kept
    install(SIGPIPE, on_pipe);
    install(SIGTSTP, on_stop);
    install(SIGCONT, on_continue);
}

int term_end_request() { return g_end_request; }

void term_end_by_request() {
    const int sig = g_end_request;
    if (!sig) return;
    signal(sig, SIG_DFL);
    raise(sig);
}
