/*
 * Reads a whole file into a string up to a byte limit and words a failed read as a message. The
 * path reader opens and checks the file, then hands the descriptor to the descriptor reader, which
 * leaves closing to its caller.
 */
#include "platform/sim/regularfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "messages/messages.h"

ReadResult read_regular_fd(int fd, std::size_t limit, std::string& out) {
    out.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ReadResult::unreadable;
        if (n == 0) return ReadResult::ok;
        // Tested before the append, so out stays within limit even when the file grows after its
        // size was checked.
        if (out.size() + static_cast<std::size_t>(n) > limit) return ReadResult::too_big;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

ReadResult read_regular_file(const std::string& path, std::size_t limit, std::string& out) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ReadResult::missing : ReadResult::unreadable;
    struct stat st;
    ReadResult r = ReadResult::ok;
    // The early failures leave out as the caller passed it; it is cleared once the descriptor
    // reader starts.
    if (fstat(fd, &st) != 0) r = ReadResult::unreadable;
    else if (!S_ISREG(st.st_mode)) r = ReadResult::not_regular;
    else if (static_cast<unsigned long long>(st.st_size) > limit) r = ReadResult::too_big;
    else r = read_regular_fd(fd, limit, out);
    ::close(fd);
    return r;
}

std::string read_problem(ReadResult r, std::size_t limit) {
    switch (r) {
        case ReadResult::ok: return {};
        case ReadResult::missing: break;
        case ReadResult::not_regular: return message(Msg::ReadNotRegular);
        // The shift gives whole MiB: a limit of 1048576 becomes 1.
        case ReadResult::too_big: return message(Msg::ReadTooBig, {std::to_string(limit >> 20)});
        case ReadResult::unreadable: break;
    }
    return message(Msg::ReadUnreadable);
}
