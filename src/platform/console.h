// The console: text output with PC colours, cursor column tracking, keys.
// Strings are code page 437 bytes; output is converted to UTF-8 unless the
// raw code page is asked for. Redirected output is plain text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <cstdio>
#include <emmintrin.h>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/keys.h"

// The text a run writes, kept as lines instead of written (the JSON
// document carries them); empty lines are dropped.
// The text lines of a run whose standard output holds a document. Beyond
// kHeldMax bytes they go to an unnamed temporary file, so that memory stays
// bounded however much the run writes.
struct MessageLines {
    std::vector<std::string> lines;  // held, after those in spill
    std::string partial;  // the text after the last line break
    std::FILE* spill = nullptr;
    std::size_t held = 0;  // bytes of lines
    static constexpr std::size_t kHeldMax = 1u << 20;
    MessageLines() = default;
    MessageLines(MessageLines&& o) noexcept;
    MessageLines& operator=(MessageLines&& o) noexcept;
    ~MessageLines();
    void feed(std::string_view text);
    // Every line in order, the unfinished one too, each once; none after.
    void each(const std::function<void(std::string_view)>& f);
    std::vector<std::string> take();
};

struct ConsoleOptions {
    bool redirected = true;     // stdout is not a terminal
    bool colors = false;        // write ANSI colours
    bool dos = false;           // --color=dos: the PC's colours, background and screen clear too
    bool marks = false;         // NO_COLOR: bold and reverse video where colours mark
    bool dumb = false;          // TERM=dumb: no escape sequence at all
    bool utf8 = true;           // convert CP437 to UTF-8
    int out_fd = 1;             // where output goes, unless captured
    std::string* capture = nullptr;  // tests: collect output here
    int err_fd = 2;             // where error lines go, unless captured
    std::string* error_capture = nullptr;  // tests: collect error lines here
    int in_fd = 0;              // where keys come from
    bool in_tty = false;        // keys come from a terminal (raw mode)
    bool same_terminal = false; // stdout and stderr are one terminal: a message is written once
    MessageLines* messages = nullptr;  // set: text goes here; out_fd takes the document
};

class Console {
public:
    explicit Console(const ConsoleOptions& o);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Redirected without colours or marks, printable ASCII only moves the
    // column: that is most of the output, written here without a call.
    void write(std::string_view s) {
        if (plain_file_ && s.size() <= kSlack && copy_plain(s)) return count_plain(s.size());
        write_text(s);
    }
    void write(char c) {
        if (!plain_file_ || (c != '\n' && (c < 0x20 || c >= 0x7F))) return write_char(c);
        put(c);
        if (c == '\n') {
            col_ = 1;
            ++row_;
        } else {
            ++col_;
        }
    }
    void writeln(std::string_view s = {}) {
        if (!s.empty()) write(s);
        write('\n');
    }
    // n blanks; into a plain file without testing them as text is tested
    void write_blanks(int n) {
        if (plain_file_ && n > 0 && static_cast<std::size_t>(n) <= kSlack) {
            // mostly a few: sixteen stored at once, which always fit, instead of a call
            if (n <= 16) std::memcpy(out_.get() + used_, "                ", 16);
            else std::memset(out_.get() + used_, ' ', static_cast<std::size_t>(n));
            return count_plain(static_cast<std::size_t>(n));
        }
        constexpr std::string_view blanks = "                                ";
        for (; n > 0; n -= static_cast<int>(blanks.size()))
            write(blanks.substr(0, static_cast<std::size_t>(std::min(n, static_cast<int>(blanks.size())))));
    }
    // Right-aligned in width columns, a longer s in full.
    void write_right(std::string_view s, int width) {
        write_blanks(width - static_cast<int>(s.size()));
        write(s);
    }
    void write_num(long v, int width = 0);
    void write_bool(bool b, int width = 0);

    void textcolor(int c) {
        attr_ = (attr_ & 0x70) | (c & 15);
        start_attr_ = false;
    }
    void textbackground(int b);
    // The attribute with bit 8 set while it is still the one found at start.
    int textattr() const { return start_attr_ ? attr_ | 0x100 : attr_; }
    void set_textattr(int a);
    void restore_start_attr();

    void clrscr();
    void clear_to_end();  // the window from the cursor to column 80, row 25

    int wherex() const { return col_; }
    int wherey() const { return row_; }
    void gotoxy(int x, int y);

    int readkey();                    // extended keys as 0, then a code
    // A signal that asked the program to end (term_end_request) goes to the
    // handler set, which ends the run in order; none: nothing happens.
    void check_end_request();
    void readline(std::string& line);  // with echo
    bool redirected() const { return opt_.redirected; }
    // The keys have ended (standard input at its end): nothing more to ask.
    bool input_ended() const { return in_eof_ && pending_.empty() && key_pos_ >= keys_.size(); }

    void flush();
    // A document that stands instead of the text (--json), written as it is.
    void write_document(std::string_view s);
    void restore_terminal();
    // One line on standard error, in the output's character set, after the
    // output written so far: "regmill: " and s, or where a line of a file
    // is the cause, "FILE:LINE: " (at) and s.
    void error_line(std::string_view s, std::string_view at = {});
    // An end's message: on standard output and on standard error (at as for
    // error_line), or once, on standard error, where both are one terminal.
    void error_message(std::string_view s, std::string_view on_stderr, std::string_view at = {});

private:
    // Output goes out in writes of kFlushAt bytes; the buffer has kSlack bytes
    // more, so that a short write always fits.
    static constexpr std::size_t kFlushAt = 65536, kSlack = 512;

    // Copies the word at p to d when its bytes are printable ASCII: a byte
    // below 20h, 7Fh or above 7Fh sets its high bit in w, w - 20h or w + 1
    // (a borrow or carry between the bytes only ever follows such a byte).
    template <class W>
    static bool copy_plain_word(const char* p, char* d) {
        constexpr W ones = static_cast<W>(~W{0}) / 0xFF, high = ones * 0x80;
        W w;
        std::memcpy(&w, p, sizeof w);
        std::memcpy(d, &w, sizeof w);
        return ((w | (w - 0x20 * ones) | (w + ones)) & high) == 0;
    }
    // The same for sixteen bytes at once: a byte is printable when above 1Fh
    // and below 7Fh taken as signed (a byte above 7Fh is below zero then).
    static bool copy_plain_16(const char* p, char* d) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
        const __m128i ok = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F)));
        return _mm_movemask_epi8(ok) == 0xFFFF;
    }
    // Copies s behind the output when it is printable ASCII only, testing
    // words as they are copied; the last word ends at the end of s and may
    // overlap the one before it. Nothing is counted: the caller does that.
    bool copy_plain(std::string_view s) {
        const char* p = s.data();
        char* d = out_.get() + used_;
        const std::size_t n = s.size();
        if (n >= 16) {
            for (std::size_t j = 0; j + 16 < n; j += 16)
                if (!copy_plain_16(p + j, d + j)) return false;
            return copy_plain_16(p + n - 16, d + n - 16);
        }
        if (n >= 8) {
            for (std::size_t j = 0; j + 8 < n; j += 8)
                if (!copy_plain_word<std::uint64_t>(p + j, d + j)) return false;
            return copy_plain_word<std::uint64_t>(p + n - 8, d + n - 8);
        }
        if (n >= 4) return copy_plain_word<std::uint32_t>(p, d) && copy_plain_word<std::uint32_t>(p + n - 4, d + n - 4);
        for (std::size_t j = 0; j < n; ++j) {
            if (p[j] < 0x20 || p[j] >= 0x7F) return false;
            d[j] = p[j];
        }
        return true;
    }
    // n bytes put behind the output of a plain file, a column each
    void count_plain(std::size_t n) {
        used_ += n;
        col_ += static_cast<int>(n);
        if (used_ >= kFlushAt) flush();
    }
    void put(char c) {
        out_[used_++] = c;
        if (used_ >= kFlushAt) flush();
    }
    void put(std::string_view s);
    void write_text(std::string_view s);
    void write_char(char c);
    void put_visible(unsigned char c);
    // One byte as shown, no column counted; file: the output is not a terminal.
    void render(unsigned char c, std::string& to, bool file) const;
    void move_in_row(int x);
    void erase_left();  // the line editor's backspace
    void sync_attr();
    bool fill_keys(bool wait_more);

    ConsoleOptions opt_;
    bool plain_file_ = false;  // redirected, no colours, no marks, not dumb
    std::unique_ptr<char[]> out_;  // kFlushAt + kSlack bytes
    std::size_t used_ = 0;         // below kFlushAt between calls
    int attr_ = 7;
    int emitted_attr_ = -1;   // -1: the terminal's own colours
    bool start_attr_ = true;  // attribute is the one found at start
    int col_ = 1, row_ = 1;
    std::string row_text_;    // dumb terminal: what the current row shows
    std::string pending_;     // key bytes read but not yet decoded
    std::vector<int> keys_;   // decoded key codes
    std::size_t key_pos_ = 0;
    bool in_eof_ = false;
    bool raw_ = false;
};

// The console in use; inline, as nearly every statement writes through it.
// Part of the platform, which sits below the shared state.
inline Console* g_console = nullptr;
inline Console& con() { return *g_console; }
void set_console(Console* c);
using EndRequestHandler = void (*)(int sig);  // must not return
EndRequestHandler set_end_request_handler(EndRequestHandler h);
