#include "platform/console.h"

#include <algorithm>
#include <cstring>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/term/terminal.h"

namespace {

// PC colour number to ANSI colour index (PC: blue=1, red=4; ANSI: red=1, blue=4).
const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Without colours what a colour marks keeps a mark: red, the colour of the
// highlight and of a changed digit, becomes reverse video; any other text
// colour but white and light grey, the normal text, becomes bold.
constexpr int kBold = 1, kReverse = 2;
int mark_of(int attr) {
    const int fg = attr & 15;
    if (fg == 4 || fg == 12) return kReverse;
    return fg == 7 || fg == 15 ? -1 : kBold;
}

// Printable ASCII: written as it is in every mode.
bool plain(char c) { return c >= 0x20 && c < 0x7F; }

// Length of the run of printable ASCII that s begins with, up to stop.
// Eight bytes are tested at once: a byte below 20h, 7Fh or above 7Fh sets
// its high bit in w, w - 20h or w + 1 (a borrow or carry between the bytes
// only ever follows such a byte).
std::size_t plain_run(std::string_view s, std::size_t stop) {
    constexpr std::uint64_t ones = 0x0101010101010101u, high = 0x8080808080808080u;
    std::size_t j = 0;
    for (std::uint64_t w; j + 8 <= stop; j += 8) {
        std::memcpy(&w, s.data() + j, 8);
        if (((w | (w - 0x20 * ones) | (w + ones)) & high) != 0) break;
    }
    while (j < stop && plain(s[j])) ++j;
    return j;
}

// Control characters that keep their function on output; every other one is
// shown, so that text from a file cannot move the cursor or drive the terminal.
bool is_control(unsigned char c) { return c == '\n' || c == '\t'; }

// A byte that a terminal reads as a control: C0, DEL, and in 8-bit output the C1 range.
bool terminal_control(unsigned char c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0); }

}  // namespace

Console::Console(const ConsoleOptions& o)
    : opt_(o),
      plain_file_(o.redirected && !o.colors && !o.marks && !o.dumb),
      out_(std::make_unique_for_overwrite<char[]>(kFlushAt + kSlack)) {}

Console::~Console() {
    flush();
    restore_terminal();
}

void set_console(Console* c) { g_console = c; }

namespace {
EndRequestHandler g_end_request_handler = nullptr;
}

EndRequestHandler set_end_request_handler(EndRequestHandler h) {
    const EndRequestHandler old = g_end_request_handler;
    g_end_request_handler = h;
    return old;
}

void Console::check_end_request() {
    if (const int sig = term_end_request(); sig && g_end_request_handler) g_end_request_handler(sig);
}

void Console::put(std::string_view s) {
    while (!s.empty()) {
        const std::size_t n = std::min(s.size(), kFlushAt + kSlack - used_);
        std::memcpy(out_.get() + used_, s.data(), n);
        used_ += n;
        s.remove_prefix(n);
        if (used_ >= kFlushAt) flush();
    }
}

MessageLines::MessageLines(MessageLines&& o) noexcept
    : lines(std::move(o.lines)), partial(std::move(o.partial)), spill(o.spill), held(o.held) {
    o.spill = nullptr;
}

MessageLines& MessageLines::operator=(MessageLines&& o) noexcept {
    if (this == &o) return *this;
    if (spill) std::fclose(spill);
    lines = std::move(o.lines);
    partial = std::move(o.partial);
    spill = o.spill;
    held = o.held;
    o.spill = nullptr;
    return *this;
}

MessageLines::~MessageLines() {
    if (spill) std::fclose(spill);
}

void MessageLines::feed(std::string_view text) {
    std::size_t nl;
    while ((nl = text.find('\n')) != std::string_view::npos) {
        partial.append(text.substr(0, nl));
        held += partial.size();
        if (!partial.empty()) lines.push_back(std::move(partial));
        partial.clear();
        text.remove_prefix(nl + 1);
    }
    partial.append(text);
    if (held < kHeldMax) return;
    // a line holds no line break: one a line in the file
    if (!spill) spill = std::tmpfile();
    if (!spill) return;  // no temporary file: held in memory
    for (const std::string& l : lines) {
        std::fwrite(l.data(), 1, l.size(), spill);
        std::fputc('\n', spill);
    }
    lines.clear();
    held = 0;
}

void MessageLines::each(const std::function<void(std::string_view)>& f) {
    if (spill) {
        std::rewind(spill);
        std::string line;
        for (int c; (c = std::fgetc(spill)) != EOF;) {
            if (c != '\n') {
                line += static_cast<char>(c);
                continue;
            }
            f(line);
            line.clear();
        }
        std::fclose(spill);
        spill = nullptr;
    }
    for (const std::string& l : lines) f(l);
    if (!partial.empty()) f(partial);
    lines.clear();
    partial.clear();
    held = 0;
}

std::vector<std::string> MessageLines::take() {
    std::vector<std::string> all;
    each([&](std::string_view l) { all.emplace_back(l); });
    return all;
}

void Console::write_document(std::string_view s) {
    if (opt_.capture) opt_.capture->append(s);
    else term_write_all(opt_.out_fd, s);
}

void Console::flush() {
    if (used_ == 0) return;
    const std::string_view out(out_.get(), used_);
    if (opt_.messages) opt_.messages->feed(out);
    else if (opt_.capture) opt_.capture->append(out);
    else term_write_all(opt_.out_fd, out);
    used_ = 0;
}

namespace {

// The attribute as a terminal of its own colours shows it: the text colours
// of the PC (white, light grey) are the terminal's own foreground, and no
// background is set, so that any terminal theme stays readable.
int own_colours(int attr) {
    const int fg = attr & 15;
    return fg == 7 || fg == 15 ? -1 : fg;
}

}  // namespace

void Console::sync_attr() {
    if (!opt_.colors && !opt_.marks) return;
    int want = start_attr_ ? -1 : opt_.marks ? mark_of(attr_) : opt_.dos ? attr_ : own_colours(attr_);
    if (want == emitted_attr_) return;
    std::string s = "\x1b[0m";
    if (want >= 0 && opt_.marks) {
        s = want == kReverse ? "\x1b[0;7m" : "\x1b[0;1m";
    } else if (want >= 0) {
        int fg = want & 15, bg = (want >> 4) & 7;
        s = "\x1b[0;";
        s += std::to_string(fg < 8 ? 30 + kAnsi[fg] : 90 + kAnsi[fg - 8]);
        if (opt_.dos) {
            s += ';';
            s += std::to_string(40 + kAnsi[bg]);
        }
        s += 'm';
    }
    put(s);
    term_note_colours(s);
    emitted_attr_ = want;
}

void Console::put_visible(unsigned char c) {
    if (!opt_.redirected && col_ > 80) {
        put("\r\n");
        col_ = 1;
        ++row_;
        row_text_.clear();
    }
    if (opt_.dumb) row_text_.push_back(static_cast<char>(c));
    std::string shown;
    render(c, shown, opt_.redirected);
    put(shown);
    ++col_;
}

void Console::render(unsigned char c, std::string& to, bool file) const {
    if (c >= 0x20 && c < 0x7F) {
        to.push_back(static_cast<char>(c));
    } else if (c == 0) {
        to.push_back('?');  // no glyph
    } else if (opt_.utf8) {
        cp437_to_utf8(c, to);
    } else {
        // raw code page: C0 and DEL have no glyph; C1 bytes are controls to a
        // terminal but letters of the code page in a file
        const bool control = c < 0x80 || !file;
        to.push_back(control && terminal_control(c) ? '?' : static_cast<char>(c));
    }
}

void Console::write_text(std::string_view s) {
    sync_attr();
    std::size_t i = 0;
    while (i < s.size()) {
        // a run of plain ASCII goes out as it is, up to the end of the screen line
        std::size_t room = s.size() - i;
        if (!opt_.redirected) room = col_ > 80 ? 0 : std::min(room, static_cast<std::size_t>(81 - col_));
        if (const std::size_t n = plain_run(s.substr(i), room)) {
            put(s.substr(i, n));
            if (opt_.dumb) row_text_.append(s.data() + i, n);
            col_ += static_cast<int>(n);
            i += n;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(s[i]);
        ++i;
        if (!is_control(c)) {
            put_visible(c);
            continue;
        }
        put(static_cast<char>(c));
        if (c == '\n') {
            col_ = 1;
            ++row_;
            row_text_.clear();
        } else {
            col_ = std::min(((col_ - 1) / 8 + 1) * 8 + 1, opt_.redirected ? 1 << 30 : 81);
            if (opt_.dumb) row_text_.resize(static_cast<std::size_t>(col_ - 1), ' ');
        }
    }
}

void Console::write_char(char c) {
    const bool fits = plain(c) && (opt_.redirected || col_ <= 80);
    if ((!fits && c != '\n') || opt_.dumb) return write(std::string_view(&c, 1));  // dumb: the row's text kept there
    sync_attr();
    put(c);
    if (fits) {
        ++col_;
    } else {
        col_ = 1;
        ++row_;
    }
}

void Console::error_message(std::string_view s, std::string_view on_stderr, std::string_view at) {
    if (!opt_.same_terminal) writeln(s);
    error_line(on_stderr, at);
}

void Console::error_line(std::string_view s, std::string_view at) {
    flush();
    std::string line(at.empty() ? std::string_view("regmill: ") : at);
    for (char ch : s) render(static_cast<unsigned char>(ch), line, false);  // standard error is taken for a terminal
    line.push_back('\n');
    if (opt_.error_capture) opt_.error_capture->append(line);
    else term_write_all(opt_.err_fd, line);
}

void Console::write_num(long v, int width) { write_right(std::to_string(v), width); }
void Console::write_bool(bool b, int width) { write_right(b ? "TRUE" : "FALSE", width); }

void Console::textbackground(int b) {
    attr_ = (attr_ & 0x0F) | ((b & 7) << 4);
    start_attr_ = false;
}

void Console::set_textattr(int a) {
    attr_ = a & 0x7F;
    start_attr_ = (a & 0x100) != 0;
}

void Console::restore_start_attr() {
    attr_ = 7;
    start_attr_ = true;
}

void Console::clrscr() {
    if (opt_.redirected || opt_.dumb || !opt_.dos) return;
    sync_attr();
    put("\x1b[H\x1b[2J");
    col_ = 1;
    row_ = 1;
}

void Console::clear_to_end() {
    if (opt_.redirected || opt_.dumb || !opt_.dos) return;
    sync_attr();
    put("\x1b[J");
}

void Console::gotoxy(int x, int y) {
    if (opt_.redirected) return;
    if (opt_.dumb) {
        move_in_row(x);
        return;
    }
    std::string s;
    if (y < row_) s += "\x1b[" + std::to_string(row_ - y) + "A";
    if (y > row_) s += "\x1b[" + std::to_string(y - row_) + "B";
    s += '\r';
    if (x > 1) s += "\x1b[" + std::to_string(x - 1) + "C";
    put(s);
    col_ = x;
    row_ = y;
}

bool Console::fill_keys(bool wait_more) {
    if (in_eof_) return false;
    std::string chunk;
    int r = term_read(opt_.in_fd, chunk, wait_more ? 50 : -1);
    check_end_request();
    if (r < 0) {
        in_eof_ = true;
        return false;
    }
    pending_ += chunk;
    return r > 0;
}

int Console::readkey() {
    // raw mode first: once the prompt is out, a key is taken at once
    if (opt_.in_tty && !raw_) raw_ = term_raw(opt_.in_fd);
    flush();
    check_end_request();
    while (key_pos_ >= keys_.size()) {
        keys_.clear();
        key_pos_ = 0;
        if (pending_.empty() && !fill_keys(false) && in_eof_) return 27;  // no more input: halt
        std::size_t used = decode_keys(pending_, false, keys_);
        pending_.erase(0, used);
        if (keys_.empty() && !pending_.empty()) {
            // an unfinished escape sequence: wait briefly for the rest
            bool more = fill_keys(true);
            used = decode_keys(pending_, !more, keys_);
            pending_.erase(0, used);
        }
    }
    return keys_[key_pos_++];
}

// A terminal without cursor sequences: left by backspaces, right by writing
// the row's text again; the row stays.
void Console::move_in_row(int x) {
    x = std::max(1, x);
    for (; col_ > x; --col_) put('\b');
    row_text_.resize(std::max(row_text_.size(), static_cast<std::size_t>(x - 1)), ' ');
    std::string shown;
    for (; col_ < x; ++col_) render(static_cast<unsigned char>(row_text_[static_cast<std::size_t>(col_ - 1)]), shown, false);
    put(shown);
}

void Console::restore_terminal() {
    if (raw_) term_restore(opt_.in_fd);
    raw_ = false;
}
