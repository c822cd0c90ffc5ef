#include "platform/textfile.h"

#include <cerrno>
#include <dirent.h>
#include <strings.h>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/console.h"

namespace {
constexpr std::size_t kLineMax = 255;

bool read_all(int fd, std::string& out) {
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buf, static_cast<std::size_t>(n));
    }
}
// File names of the description language are case-insensitive, as on the
// PC it comes from: find each path component in any case.
std::string resolve_case(const std::string& path) {
    std::string done = path.size() && path[0] == '/' ? "/" : "";
    std::size_t i = done.size();
    while (i < path.size()) {
        std::size_t j = path.find('/', i);
        std::string comp = path.substr(i, j == std::string::npos ? std::string::npos : j - i);
        i = j == std::string::npos ? path.size() : j + 1;
        if (comp.empty()) continue;
        std::string exact = done + comp;
        struct stat st;
        if (comp == "." || comp == ".." || stat(exact.c_str(), &st) == 0) {
            done = exact + (i < path.size() || j != std::string::npos ? "/" : "");
            continue;
        }
        DIR* d = opendir(done.empty() ? "." : done.c_str());
        if (!d) return path;
        std::string found;
        while (struct dirent* e = readdir(d))
            if (strcasecmp(e->d_name, comp.c_str()) == 0) {
                found = e->d_name;
                break;
            }
        closedir(d);
        if (found.empty()) return path;
        done += found + (j != std::string::npos ? "/" : "");
    }
    return done;
}

// How many files may be open at once, as a DOS FILES= setting limits it.
constexpr int kMaxOpen = 40;
int g_open = 0;

}  // namespace

bool TextFile::open(const std::string& path) {
    close();
    if (g_open >= kMaxOpen) return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) fd = ::open(resolve_case(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    std::string raw;
    if (st.st_size > 0) raw.reserve(static_cast<std::size_t>(st.st_size));
    bool ok = read_all(fd, raw);
    ::close(fd);
    if (!ok) return false;
    // a DOS text file ends at its first Ctrl-Z
    std::size_t z = raw.find('\x1a');
    if (z != std::string::npos) raw.resize(z);
    data_ = to_cp437_if_utf8(std::move(raw));
    name_ = path;
    pos_ = 0;
    line_ = 0;
    open_ = true;
    stream_ = false;
    ++g_open;
    return true;
}

void TextFile::open_stdin() {
    close();
    name_ = "";
    line_ = 0;
    open_ = true;
    stream_ = true;
    stream_end_ = false;
}

bool TextFile::fill() {
    if (stream_end_) return false;
    char buf[4096];
    ssize_t n;
    do n = ::read(0, buf, sizeof buf);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        stream_end_ = true;
        return false;
    }
    data_.erase(0, pos_);
    pos_ = 0;
    data_.append(buf, static_cast<std::size_t>(n));
    return true;
}

bool TextFile::eof() {
    if (pos_ < data_.size()) return false;
    return !(stream_ && fill());
}

void TextFile::readline(std::string& line) {
    line.clear();
    std::size_t nl;
    while ((nl = data_.find('\n', pos_)) == std::string::npos && stream_ && fill()) {
    }
    std::size_t end = nl == std::string::npos ? data_.size() : nl;
    std::size_t len = end - pos_;
    if (len > 0 && data_[end - 1] == '\r') --len;
    if (stream_) {
        line = to_cp437_if_utf8(data_.substr(pos_, len));
        if (line.size() > kLineMax) line.resize(kLineMax);
    } else {
        line.assign(data_, pos_, len < kLineMax ? len : kLineMax);
    }
    pos_ = nl == std::string::npos ? data_.size() : nl + 1;
    ++line_;
}

void TextFile::rewind() {
    pos_ = 0;
    line_ = 0;
}

void TextFile::close() {
    if (open_ && !stream_) --g_open;
    open_ = false;
    data_.clear();
    pos_ = 0;
}

PathParts fsplit(const std::string& path) {
    PathParts p;
    std::size_t slash = path.rfind('/');
    std::size_t name_from = slash == std::string::npos ? 0 : slash + 1;
    p.dir = path.substr(0, name_from);
    std::string rest = path.substr(name_from);
    std::size_t dot = rest.rfind('.');
    if (dot == std::string::npos) {
        p.name = rest;
    } else {
        p.name = rest.substr(0, dot);
        p.ext = rest.substr(dot);
    }
    return p;
}

std::string program_path() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string env_value(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}
