#include "platform/safefile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "messages/messages.h"
#include "platform/paths.h"
#include "platform/textfile.h"

std::string write_problem(int err) {
    if (err == ELOOP) return message(Msg::CauseIsLink);
    if (err == EINVAL) return message(Msg::CauseNotRegular);
    return message(Msg::CauseNotWritable);
}

bool is_link(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

int open_for_writing(const std::string& path, bool append, mode_t mode, Kind kind, std::string& why) {
    // O_NONBLOCK: a FIFO at the name must not hang the run before it is refused
    const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : 0);
    // a file made here gets mode whatever the umask (277 would leave the
    // next run unable to write its own journal); one there keeps its own
    int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, mode);
    const bool created = fd >= 0;
    if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), flags);
    if (created && fchmod(fd, mode) != 0) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        // in a sticky folder the kernel may say EACCES for another user's link
        why = write_problem(is_link(path) ? ELOOP : errno);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || (kind == Kind::regular && !S_ISREG(st.st_mode)) || S_ISFIFO(st.st_mode) ||
        S_ISSOCK(st.st_mode)) {
        ::close(fd);
        why = write_problem(EINVAL);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool write_all(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        // A short write resumes where it stopped: 4 of 10 bytes done leaves 6 from data + 4.
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool write_synced_at(int fd, off_t at, const char* data, std::size_t size) {
    std::size_t done = 0;
#ifdef RWF_DSYNC
    // the write and its sync in one call; a kernel or file system without
    // RWF_DSYNC takes the two calls below
    for (;;) {
        iovec v{const_cast<char*>(data), size};
        const ssize_t n = pwritev2(fd, &v, 1, at, RWF_DSYNC);
        if (n < 0 && errno == EINTR) continue;
        if (n == static_cast<ssize_t>(size)) return true;
        if (n < 0 && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) return false;
        if (n > 0) done = static_cast<std::size_t>(n);
        break;
    }
#endif
    while (done < size) {
        const ssize_t n = pwrite(fd, data + done, size - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return fdatasync(fd) == 0;
}

void sync_folder(const std::string& path) {
    const std::string dir = fsplit(path).dir;
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    ::close(fd);
}

bool can_replace(const std::string& path, std::string& why) {
    std::string tmp = path + ".tmp.XXXXXX";
    const int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        why = write_problem(errno);
        return false;
    }
    ::close(fd);
    ::unlink(tmp.c_str());
    return true;
}

bool replace_file(const std::string& path, const std::string& text, mode_t mode, std::string& why) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            why = write_problem(ELOOP);
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            why = write_problem(EINVAL);
            return false;
        }
        mode = st.st_mode & 07777;
    }
    std::string tmp = path + ".tmp.XXXXXX";
    const int fd = mkostemp(tmp.data(), O_CLOEXEC);  // O_EXCL: a link planted at the name is not followed
    if (fd < 0) {
        why = write_problem(errno);
        return false;
    }
    // fchmod is not cut by the umask; syncing before the rename keeps a crash from leaving the
    // name on unwritten data.
    bool ok = write_all(fd, text.data(), text.size()) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    // close comes first so that it runs even when ok is already false.
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        why = write_problem(EIO);
        return false;
    }
    sync_folder(path);
    return true;
}
