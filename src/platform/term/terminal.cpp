#include "platform/term/terminal.h"

#include <csignal>
#include <cerrno>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {
struct termios g_saved;
volatile sig_atomic_t g_raw_fd = -1;
int g_out_fd = 1;
bool g_colors = false;

void on_signal(int sig) {
    if (g_raw_fd >= 0) tcsetattr(g_raw_fd, TCSANOW, &g_saved);
    if (g_colors) {
        static const char reset[] = "\x1b[0m\r\n";
        ssize_t r = ::write(g_out_fd, reset, sizeof reset - 1);
        (void)r;
    }
    signal(sig, SIG_DFL);
    raise(sig);
}
}  // namespace

bool term_is_tty(int fd) { return isatty(fd) == 1; }

void term_write_all(int fd, std::string_view s) {
    while (!s.empty()) {
        ssize_t n = ::write(fd, s.data(), s.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        s.remove_prefix(static_cast<std::size_t>(n));
    }
}

int term_read(int fd, std::string& chunk, int timeout_ms) {
    if (timeout_ms >= 0) {
        struct pollfd p = {fd, POLLIN, 0};
        int r;
        do r = poll(&p, 1, timeout_ms);
        while (r < 0 && errno == EINTR);
        if (r == 0) return 0;
    }
    char buf[256];
    ssize_t n;
    do n = ::read(fd, buf, sizeof buf);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return -1;
    chunk.assign(buf, static_cast<std::size_t>(n));
    return static_cast<int>(n);
}

bool term_raw(int fd) {
    if (!isatty(fd) || tcgetattr(fd, &g_saved) != 0) return false;
    struct termios t = g_saved;
    t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0) return false;
    g_raw_fd = fd;
    return true;
}

void term_restore(int fd) {
    if (g_raw_fd == fd) tcsetattr(fd, TCSANOW, &g_saved);
    g_raw_fd = -1;
}

void term_install_signal_handlers(int out_fd, bool colors) {
    g_out_fd = out_fd;
    g_colors = colors;
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}
