#include "platform/textfile.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>
#include <algorithm>
#include <new>
#include <dirent.h>
#include <strings.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "platform/cp437.h"
#include "platform/term/terminal.h"

namespace {
// Raw bytes kept of a line: enough for 255 characters of up to four UTF-8 bytes
// and a cut one.
constexpr std::size_t kRawMax = 4 * (TextFile::kLineMax + 1);
constexpr std::size_t kBlock = 65536;
constexpr char kCtrlZ = '\x1a';

// Reads at offset at, or from the file position when at is negative.
ssize_t read_block(int fd, char* buf, std::size_t n, off_t at) {
    ssize_t r;
    do r = at < 0 ? ::read(fd, buf, n) : ::pread(fd, buf, n, at);
    while (r < 0 && errno == EINTR);
    return r;
}

// Whether the file, up to its end or its first Ctrl-Z, is UTF-8 with
// multi-byte characters. A sequence cut by the end of a block is carried
// over to the next; buf has room for a block.
bool is_utf8_file(int fd, char* buf) {
    std::size_t carry = 0;
    off_t at = 0;
    bool multibyte = false;
    for (;;) {
        const ssize_t n = read_block(fd, buf + carry, kBlock - carry, at);
        if (n <= 0) return carry == 0 && multibyte;
        at += n;
        std::size_t len = carry + static_cast<std::size_t>(n);
        const void* z = std::memchr(buf + carry, kCtrlZ, static_cast<std::size_t>(n));
        if (z) len = static_cast<std::size_t>(static_cast<const char*>(z) - buf);
        const std::size_t ok = utf8_valid_prefix(std::string_view(buf, len), multibyte);
        if (ok < len && (z || len - ok >= 4)) return false;
        if (z) return multibyte;
        carry = len - ok;
        std::memmove(buf, buf + ok, carry);
    }
}

// Whether every CR of buf[0, n - 1) is followed by an LF; 32 bytes are
// tested at once, against the same bytes moved by one.
bool no_lone_cr(const char* buf, std::size_t n) {
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    const auto lone_at = [&](std::size_t i) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i + 1));
        return _mm_andnot_si128(_mm_cmpeq_epi8(b, lf), _mm_cmpeq_epi8(a, cr));
    };
    __m128i lone_v = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 33 <= n; i += 32) lone_v = _mm_or_si128(lone_v, _mm_or_si128(lone_at(i), lone_at(i + 16)));
    unsigned char lone = _mm_movemask_epi8(lone_v) != 0;
    for (; i + 1 < n; ++i) lone |= static_cast<unsigned char>((buf[i] == '\r') & (buf[i + 1] != '\n'));
    return lone == 0;
}

// Whether a byte of buf[0, n) is above 7Fh; 64 are tested at once.
bool has_high_byte(const char* buf, std::size_t n) {
    const auto at = [&](std::size_t i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i)); };
    __m128i any_v = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) any_v = _mm_or_si128(any_v, _mm_or_si128(_mm_or_si128(at(i), at(i + 16)), _mm_or_si128(at(i + 32), at(i + 48))));
    unsigned char any = 0;
    for (; i < n; ++i) any |= static_cast<unsigned char>(buf[i]);
    return _mm_movemask_epi8(any_v) != 0 || (any & 0x80) != 0;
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
int g_open = 0;  // follows the lives of TextFile objects; the platform sits below the state
// The last name found in another case, and where: every pass opens its
// description file again, and a directory listing per component costs far
// more than the pass itself in a full folder. Here for the same reason.
std::string g_asked, g_found;

}  // namespace

bool TextFile::open(const std::string& path) {
    close();
    if (g_open >= kMaxOpen) return false;
    // no wait for a writer on a FIFO: it is refused below like every file that is not regular
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    std::string found = path;
    int fd = ::open(path.c_str(), flags);
    if (fd < 0 && errno == ENOENT && path == g_asked) {
        found = g_found;
        fd = ::open(found.c_str(), flags);
    }
    if (fd < 0 && errno == ENOENT) {
        found = resolve_case(path);
        fd = ::open(found.c_str(), flags);
        if (fd >= 0) {
            g_asked = path;
            g_found = found;
        }
    }
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    name_ = path;
    path_ = std::move(found);
    stdin_ = false;
    ++g_open;
    text_.reset();
    buf_ = std::make_unique_for_overwrite<char[]>(kBlock);
    data_ = buf_.get();
    utf8_ = false;
    utf8_known_ = false;
    rewind();
    return true;
}

// The whole file is read for it once, and only for a file that has more than ASCII.
void TextFile::decide_utf8() {
    if (utf8_known_ || stdin_) return;
    const auto scratch = std::make_unique_for_overwrite<char[]>(kBlock);
    utf8_ = is_utf8_file(fd_, scratch.get());
    utf8_known_ = true;
}

bool TextFile::all_open() { return g_open >= kMaxOpen; }

namespace {
constexpr std::size_t kPage = 4096, kLargePage = 2u << 20;
// From two large pages on, whole large pages, so that the system can back
// them with large pages: a few faults instead of one each 4 KB.
std::size_t mapped_size(std::size_t bytes) {
    const std::size_t unit = bytes >= 2 * kLargePage ? kLargePage : kPage;
    return (bytes + unit - 1) / unit * unit;
}
}  // namespace

void* whole_text_allocate(std::size_t bytes) {
    if (bytes < 64 * kPage) return ::operator new(bytes);
    const std::size_t size = mapped_size(bytes);
    if (size % kLargePage != 0) {
        // every page at once, not a fault each
        void* m = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (m == MAP_FAILED) throw std::bad_alloc();
        return m;
    }
    // large pages need an address at a large page's start: the room around it given back
    void* m = mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    char* const start = static_cast<char*>(m);
    char* const at = start + (kLargePage - reinterpret_cast<std::uintptr_t>(start) % kLargePage) % kLargePage;
    if (at > start) munmap(start, static_cast<std::size_t>(at - start));
    if (at + size < start + size + kLargePage) munmap(at + size, static_cast<std::size_t>(start + kLargePage - at));
    madvise(at, size, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    madvise(at, size, MADV_POPULATE_WRITE);  // where it is not known, the reading faults them in
#endif
    return at;
}

void whole_text_free(void* p, std::size_t bytes) {
    if (bytes < 64 * kPage) return ::operator delete(p);
    munmap(p, mapped_size(bytes));
}

void WholeBytes::release() {
    if (p_) whole_text_free(p_, room_);
    p_ = nullptr;
    n_ = room_ = 0;
}

void WholeBytes::allocate(std::size_t n) {
    release();
    if (n == 0) return;
    p_ = static_cast<char*>(whole_text_allocate(n));
    n_ = room_ = n;
}

void WholeBytes::append(const char* s, std::size_t n) {
    if (n_ + n > room_) {
        const std::size_t room = std::max(n_ + n, 2 * room_);
        char* p = static_cast<char*>(whole_text_allocate(room));
        if (n_) std::memcpy(p, p_, n_);
        const std::size_t kept = n_;
        release();
        p_ = p;
        n_ = kept;
        room_ = room;
    }
    std::memcpy(p_ + n_, s, n);
    n_ += n;
}

std::shared_ptr<const WholeText> TextFile::read_whole(std::size_t max) {
    struct stat st;
    if (fd_ < 0 || stdin_ || fstat(fd_, &st) != 0 || static_cast<std::uint64_t>(st.st_size) > max) return nullptr;
    auto text = std::make_shared<WholeText>();
    text->bytes.allocate(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < text->bytes.size()) {
        const ssize_t n = read_block(fd_, text->bytes.data() + got, text->bytes.size() - got, static_cast<off_t>(got));
        if (n < 0) return nullptr;
        if (n == 0) break;  // shorter since the stat: read as it is now
        got += static_cast<std::size_t>(n);
    }
    text->bytes.cut(got);
    finish_whole(*text);
    ::close(fd_);
    fd_ = -1;
    buf_.reset();
    text_ = text;
    utf8_ = text->utf8;
    utf8_known_ = true;
    rewind();
    return text;
}

void TextFile::finish_whole(WholeText& text) {
    // a DOS text file ends at its first Ctrl-Z
    if (const void* z = std::memchr(text.bytes.data(), kCtrlZ, text.bytes.size()))
        text.bytes.cut(static_cast<std::size_t>(static_cast<const char*>(z) - text.bytes.data()));
    // a text of ASCII alone is told in a fraction of the validation's time
    bool multibyte = false;
    text.utf8 = has_high_byte(text.bytes.data(), text.bytes.size()) &&
                utf8_valid_prefix(text.bytes, multibyte) == text.bytes.size() && multibyte;
    text.crlf_only = no_lone_cr(text.bytes.data(), text.bytes.size());
}

std::shared_ptr<const WholeText> TextFile::read_stream(const std::string& path, std::size_t max, bool& too_big) {
    too_big = false;
    const bool standard_input = path == "-";
    // of the named files only a pipe: a file is opened as such, and a device
    // is never opened (opening one may act on it)
    struct stat st;
    if (!standard_input && (stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode))) return nullptr;
    const int fd = standard_input ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    auto text = std::make_shared<WholeText>();
    char buf[65536];
    ssize_t n = 0;
    term_before_input_wait();
    while (!too_big) {
        n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR && !term_end_request()) continue;  // Ctrl-C ends a wait for a writer
        if (n <= 0) break;
        text->bytes.append(buf, static_cast<std::size_t>(n));
        too_big = text->bytes.size() > max;
    }
    if (!standard_input) ::close(fd);
    if (n < 0 || too_big) return nullptr;
    finish_whole(*text);
    return text;
}

bool TextFile::open_text(std::shared_ptr<const WholeText> text, const std::string& name, const std::string& path) {
    close();
    if (g_open >= kMaxOpen) return false;
    ++g_open;
    name_ = name;
    path_ = path;
    text_ = std::move(text);
    utf8_ = text_->utf8;
    utf8_known_ = true;
    rewind();
    return true;
}

void TextFile::seek_line(std::size_t offset, int line) {
    data_ = text_->bytes.data();
    len_ = text_->bytes.size();
    ended_ = true;
    crlf_only_ = text_->crlf_only;
    pos_ = offset;
    lf_ = kUnknown;
    after_cr_ = false;
    line_ = line;
}

void TextFile::open_stdin() {
    close();
    fd_ = 0;
    text_.reset();
    name_ = "";
    path_ = "";
    line_ = 0;
    stdin_ = true;
    utf8_ = false;
    pos_ = len_ = 0;
    lf_ = kUnknown;
    ended_ = after_cr_ = false;
}

bool TextFile::fill() {
    pos_ = len_ = 0;
    lf_ = kUnknown;
    if (ended_) return false;
    if (text_) {
        // the whole file is the one block
        data_ = text_->bytes.data();
        len_ = text_->bytes.size();
        ended_ = true;
        crlf_only_ = text_->crlf_only;
        return len_ > 0;
    }
    if (fd_ < 0) return false;
    if (!buf_) buf_ = std::make_unique_for_overwrite<char[]>(kBlock);
    data_ = buf_.get();
    if (stdin_) term_before_input_wait();
    const ssize_t n = read_block(fd_, buf_.get(), kBlock, -1);
    if (n <= 0) {
        ended_ = true;
        return false;
    }
    len_ = static_cast<std::size_t>(n);
    // a DOS text file ends at its first Ctrl-Z
    if (const void* z = stdin_ ? nullptr : std::memchr(buf_.get(), kCtrlZ, len_)) {
        len_ = static_cast<std::size_t>(static_cast<const char*>(z) - buf_.get());
        ended_ = true;
    }
    if (!utf8_known_ && !stdin_ && has_high_byte(buf_.get(), len_)) decide_utf8();
    crlf_only_ = !stdin_ && no_lone_cr(buf_.get(), len_);
    return len_ > 0;
}

void TextFile::skip_lf_after_cr() {
    if (!after_cr_) return;
    after_cr_ = false;
    if ((pos_ < len_ || fill()) && data_[pos_] == '\n') ++pos_;
}

bool TextFile::at_end() {
    skip_lf_after_cr();
    return pos_ >= len_ && !fill();
}

void TextFile::readline(std::string& line, std::size_t* whole) {
    if (after_cr_) skip_lf_after_cr();
    if (const std::size_t end = end_in_block(); end != kUnknown) {
        line.assign(data_ + pos_, end - pos_);
        take_end(end);
        if (whole) *whole = line.size();
        return;
    }
    read_general(line, whole);
}

void TextFile::read_general(std::string& line, std::size_t* whole) {
    line.clear();
    bool cut = false;
    std::size_t total = 0;
    while (pos_ < len_ || fill()) {
        const std::size_t end = line_end();
        const std::size_t n = end - pos_;
        const std::size_t room = kRawMax - line.size();
        line.append(data_ + pos_, n < room ? n : room);
        cut |= n > room;
        total += n;
        pos_ = end;
        if (end < len_) {
            after_cr_ = data_[end] == '\r';
            ++pos_;
            break;
        }
    }
    std::size_t converted = line.size();
    if (cut) decide_utf8();  // a cut line loses its last character in a UTF-8 file
    if (stdin_ || utf8_) {
        to_cp437(line, cut);
        converted = line.size();
    }
    // the length before the cut, in characters where all of the line was converted
    if (whole) *whole = cut ? converted + (total - kRawMax) : converted;
    if (line.size() > kLineMax) line.resize(kLineMax);
    ++line_;
}

// UTF-8 to code page 437; a line cut in the middle of a character loses that character.
void TextFile::to_cp437(std::string& line, bool cut) {
    if (cut) {
        std::size_t k = line.size();
        while (k > 0 && (static_cast<unsigned char>(line[k - 1]) & 0xC0) == 0x80) --k;
        if (k > 0) line.resize(k - 1);
    }
    line = to_cp437_if_utf8(std::move(line));
}

void TextFile::rewind() {
    if (stdin_) return;
    if (fd_ >= 0) lseek(fd_, 0, SEEK_SET);
    pos_ = len_ = 0;
    lf_ = kUnknown;
    line_ = 0;
    ended_ = after_cr_ = false;
}

void TextFile::close() {
    if ((fd_ >= 0 && !stdin_) || text_) --g_open;
    if (fd_ >= 0 && !stdin_) ::close(fd_);
    fd_ = -1;
    stdin_ = false;
    buf_.reset();
    text_.reset();
    data_ = nullptr;
    pos_ = len_ = 0;
}

std::string host_name() {
    struct utsname u;
    return uname(&u) == 0 ? std::string(u.nodename) : std::string();
}

std::string utc_time_text(std::time_t t) {
    // worked out, not by gmtime_r: that reads the time zone file first
    using namespace std::chrono;
    const sys_seconds at{seconds{t}};
    const sys_days day = floor<days>(at);
    const year_month_day ymd{day};
    const hh_mm_ss hms{at - day};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), static_cast<int>(hms.hours().count()),
                  static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count()));
    return buf;
}

const std::string& utc_time_text() {
    // a run of many journaled writes asks for the same second again and again
    static std::time_t last = -1;
    static std::string text;
    const std::time_t t = std::time(nullptr);
    if (t != last) text = utc_time_text(t);
    last = t;
    return text;
}

std::string this_pc_id() {
    TextFile f;
    std::string id;
    if (f.open("/etc/machine-id") && !f.eof()) f.readline(id);
    if (!id.empty()) return id;
    return host_name();
}
