// Text files of the operating system: description, include and command
// files and standard input, read line by line as code page 437. A file is
// read as a stream through one block buffer, so its size does not matter;
// a rewind seeks back to the start. A file read whole (WholeText) is read
// from memory the same way, as often as asked for.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include <emmintrin.h>

// Memory for a whole file, its pages mapped at once where it is large: a
// description file of megabytes took a page fault every 4 KB, a fifth of
// the time of a pass. From 4 MB on it is made of large pages where the
// system allows them: mapping 4 KB pages still cost a tenth of a pass.
void* whole_text_allocate(std::size_t bytes);
void whole_text_free(void* p, std::size_t bytes);
// Bytes in such memory, not cleared before the file is read into them.
class WholeBytes {
public:
    WholeBytes() = default;
    ~WholeBytes() { release(); }
    WholeBytes(const WholeBytes&) = delete;
    WholeBytes& operator=(const WholeBytes&) = delete;
    char* data() { return p_ ? p_ : empty_; }
    const char* data() const { return p_ ? p_ : empty_; }
    std::size_t size() const { return n_; }
    operator std::string_view() const { return {data(), n_}; }
    // Room for n bytes, what they hold not set; what was held is dropped.
    void allocate(std::size_t n);
    void cut(std::size_t n) { n_ = n < n_ ? n : n_; }
    void append(const char* s, std::size_t n);

private:
    void release();
    char* p_ = nullptr;
    std::size_t n_ = 0, room_ = 0;
    static inline char empty_[1] = {};
};

// The bytes of a file up to its end or its first Ctrl-Z, read at once.
struct WholeText {
    WholeBytes bytes;
    bool utf8 = false;       // UTF-8 with multi-byte characters
    bool crlf_only = false;  // every CR but a last byte is followed by an LF
};

class TextFile {
public:
    TextFile() = default;
    ~TextFile() { close(); }
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    bool open(const std::string& path);  // false unless a regular file that can be read
    void open_stdin();
    // Reads the file just opened whole when it has at most max bytes, and
    // from then on from memory; nullptr (and the file still read as a stream)
    // otherwise. A file read from memory counts as open like any other.
    std::shared_ptr<const WholeText> read_whole(std::size_t max);
    // The text of a file read whole: cut at a DOS end of file, its character set told.
    static void finish_whole(WholeText& text);
    bool open_text(std::shared_ptr<const WholeText> text, const std::string& name, const std::string& path);
    // A file that can be read only once ("-": standard input; a pipe): read whole, at most max bytes, and opened from memory. Null
    // when path is none such or cannot be read; too_big set (and nothing
    // opened) where it holds more than max bytes.
    static std::shared_ptr<const WholeText> read_stream(const std::string& path, std::size_t max, bool& too_big);
    // Of a file read from memory: the offset of the next line, and a move to
    // the line at offset, line lines after the start (line_number() then).
    std::size_t line_offset() {
        if (after_cr_) {
            after_cr_ = false;
            if (pos_ < len_ && data_[pos_] == '\n') ++pos_;
        }
        return pos_;
    }
    void seek_line(std::size_t offset, int line);
    // Of a file read from memory: the text from the next line on.
    std::string_view text_from_here() { return {data_ + line_offset(), len_ - line_offset()}; }
    bool in_memory() const { return text_ != nullptr; }
    // s lies in the text of a file read from memory (not in a line's copy)
    bool holds(std::string_view s) const {
        if (!text_) return false;
        const auto at = reinterpret_cast<std::uintptr_t>(s.data()), from = reinterpret_cast<std::uintptr_t>(text_->bytes.data());
        return at >= from && at + s.size() <= from + text_->bytes.size();
    }
    bool eof() {
        // the LF of a CR LF in the block is taken here, without a call
        if (after_cr_ && pos_ < len_) {
            after_cr_ = false;
            if (data_[pos_] == '\n') ++pos_;
        }
        return (after_cr_ || pos_ >= len_) && at_end();
    }
    // A line ends at LF, CR LF or a lone CR; one longer than 255 bytes is cut.
    // whole gets its length before the cut.
    void readline(std::string& line, std::size_t* whole = nullptr);
    // The same line without a copy where it stands in the block: valid until
    // the next line is read. Inline, as it reads every line of a pass.
    std::string_view next_line() {
        if (after_cr_) skip_lf_after_cr();
        if (const std::size_t end = end_in_block(); end != kUnknown) {
            const std::string_view line(data_ + pos_, end - pos_);
            take_end(end);
            return line;
        }
        read_general(copied_, nullptr);
        return copied_;
    }
    static constexpr std::size_t kLineMax = 255;  // bytes of a line; the rest is cut
    void rewind();
    void close();
    const std::string& name() const { return name_; }  // as asked for
    const std::string& path() const { return path_; }  // as found on disk
    int line_number() const { return line_; }  // lines read since open or rewind
    static bool all_open();  // no further file can be opened now

private:
    bool fill();  // reads the next block; false at the end
    bool at_end();  // eof() once the block has no byte left to tell
    void skip_lf_after_cr();
    // Index of the first c in buf[from, to), or to.
    static std::size_t find(const char* buf, std::size_t from, std::size_t to, char c) {
        // most lines end within 32 bytes: tested sixteen at a time here, as a
        // call costs more than the search
        const __m128i wanted = _mm_set1_epi8(c);
        for (int k = 0; k < 2 && to - from >= 16; ++k, from += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + from));
            if (const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted))))
                return from + static_cast<std::size_t>(std::countr_zero(m));
        }
        const void* p = std::memchr(buf + from, c, to - from);
        return p ? static_cast<std::size_t>(static_cast<const char*>(p) - buf) : to;
    }
    // Most lines end in the block, need no cut nor conversion, and leave two
    // bytes of the block after their end: an LF after a CR is taken and the
    // end of the file asked for without reading the next block over the line.
    // The end of such a line, or kUnknown.
    std::size_t end_in_block() {
        if (pos_ >= len_ || stdin_ || utf8_) return kUnknown;
        const std::size_t end = line_end();
        return end + 2 < len_ && end - pos_ <= kLineMax ? end : kUnknown;
    }
    // The first CR or LF from pos_ on in the block, or len_. The next LF is
    // looked for once, not for every line of a file with CR line ends.
    std::size_t line_end() {
        if (lf_ == kUnknown || lf_ < pos_) lf_ = find(data_, pos_, len_, '\n');
        if (!crlf_only_) return find(data_, pos_, lf_, '\r');
        // without a lone CR in the block, a CR can only stand just before the LF
        return lf_ > pos_ && data_[lf_ - 1] == '\r' ? lf_ - 1 : lf_;
    }
    // Past the line's end; a CR's LF is taken with it where it surely follows
    // (no lone CR in the block; the end leaves two bytes), so that the next
    // line need not look for it.
    void take_end(std::size_t end) {
        const bool cr = data_[end] == '\r';
        after_cr_ = cr && !crlf_only_;
        pos_ = end + 1 + (cr && crlf_only_);
        ++line_;
    }
    void read_general(std::string& line, std::size_t* whole);
    void decide_utf8();
    void to_cp437(std::string& line, bool cut);

    std::string name_, path_;
    int line_ = 0;
    int fd_ = -1;
    bool stdin_ = false;    // standard input: no rewind, UTF-8 decided line by line
    bool ended_ = false;    // end of the file or its Ctrl-Z reached
    bool after_cr_ = false;  // the last line ended in CR: a LF next belongs to it
    bool utf8_ = false;     // the file is UTF-8 with multi-byte characters
    // utf8_ holds: decided at the first byte above 7Fh (or the first cut line);
    // a line of ASCII alone reads the same either way
    bool utf8_known_ = false;
    std::unique_ptr<char[]> buf_;  // one block
    std::shared_ptr<const WholeText> text_;  // or the whole file
    const char* data_ = nullptr;  // the block's or the whole file's bytes
    std::size_t pos_ = 0, len_ = 0;  // the unread part of the block
    static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
    std::size_t lf_ = kUnknown;  // the next LF from pos_ on, len_ when there is none
    bool crlf_only_ = false;  // every CR of the block but its last byte is followed by an LF
    std::string copied_;  // next_line's line where it could not stay in the block
};

std::string this_pc_id();  // the system's machine id, else its host name
std::string host_name();   // the system's host name (uname)
const std::string& utc_time_text();  // now, UTC, as RFC 3339 gives it (2027-01-02T04:37:01Z)
std::string utc_time_text(std::time_t t);
