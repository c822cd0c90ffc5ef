#include "platform/console.h"

#include <algorithm>
#include <cstring>

#include "platform/term/terminal.h"

namespace {


// CP437 code points for 0x00-0xFF as shown on a PC text screen.
const char16_t kCp437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0};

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

void put_utf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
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

void cp437_to_utf8(unsigned char c, std::string& out) { put_utf8(kCp437[c], out); }

std::size_t utf8_valid_prefix(std::string_view text, bool& multibyte) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (i + 32 <= text.size()) {
            std::uint64_t four[4];
            std::memcpy(four, text.data() + i, 32);
            if (((four[0] | four[1] | four[2] | four[3]) & 0x8080808080808080u) == 0) {  // 32 ASCII bytes
                i += 32;
                continue;
            }
        }
        if (i + 8 <= text.size()) {
            std::uint64_t eight;
            std::memcpy(&eight, text.data() + i, 8);
            if ((eight & 0x8080808080808080u) == 0) {  // eight ASCII bytes at once
                i += 8;
                continue;
            }
        }
        unsigned char c = static_cast<unsigned char>(text[i]);
        int n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + static_cast<std::size_t>(n) > text.size()) return i;
        for (int k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0xC0) != 0x80) return i;
        if (n > 1) multibyte = true;
        i += static_cast<std::size_t>(n);
    }
    return i;
}

std::string to_cp437_if_utf8(std::string text) {
    bool multibyte = false;
    if (utf8_valid_prefix(text, multibyte) < text.size()) return text;
    if (!multibyte) return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        int n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
        char32_t cp = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        i += static_cast<std::size_t>(n);
        char r = '?';
        for (int b = 1; b < 256; ++b)
            if (kCp437[b] == cp && (b >= 0x80 || b < 0x20 || b == 0x7F)) {
                r = static_cast<char>(b);
                break;
            }
        out.push_back(r);
    }
    return out;
}

namespace {

constexpr std::size_t kUnfinished = std::string_view::npos;

// Length of the escape sequence that the ESC at in[i] begins: 0 when none
// begins there, kUnfinished when the bytes end before it does.
std::size_t sequence_length(std::string_view in, std::size_t i) {
    if (i + 1 >= in.size()) return kUnfinished;
    if (in[i + 1] == 'O') return i + 2 < in.size() ? 3 : kUnfinished;
    if (in[i + 1] != '[') return 0;
    std::size_t j = i + 2;
    while (j < in.size() && static_cast<unsigned char>(in[j]) >= 0x20 && static_cast<unsigned char>(in[j]) <= 0x3F) ++j;
    return j < in.size() ? j - i + 1 : kUnfinished;
}

// The second code of a sequence: the arrows without parameters, else nothing here.
int sequence_code(std::string_view seq) {
    const bool plain = seq.size() == 3;
    return plain && seq.back() == 'C' ? 77 : plain && seq.back() == 'D' ? 75 : 1;
}

}  // namespace

std::size_t decode_keys(std::string_view in, bool at_end, std::vector<int>& keys) {
    std::size_t i = 0;
    while (i < in.size()) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        if (c != 27) {
            keys.push_back(c == '\r' || c == '\n' ? 13 : c);
            ++i;
            continue;
        }
        const std::size_t len = sequence_length(in, i);
        if (len == kUnfinished && !at_end) return i;
        if (len == 0 || len == kUnfinished) {
            keys.push_back(27);  // a lone ESC
            ++i;
            continue;
        }
        keys.push_back(0);
        keys.push_back(sequence_code(in.substr(i, len)));
        i += len;
    }
    return i;
}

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

void MessageLines::feed(std::string_view text) {
    std::size_t nl;
    while ((nl = text.find('\n')) != std::string_view::npos) {
        partial.append(text.substr(0, nl));
        if (!partial.empty()) lines.push_back(std::move(partial));
        partial.clear();
        text.remove_prefix(nl + 1);
    }
    partial.append(text);
}

std::vector<std::string> MessageLines::take() {
    if (!partial.empty()) lines.push_back(std::move(partial));
    partial.clear();
    std::vector<std::string> all = std::move(lines);
    lines.clear();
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

void Console::sync_attr() {
    if (!opt_.colors && !opt_.marks) return;
    int want = start_attr_ ? -1 : opt_.marks ? mark_of(attr_) : attr_;
    if (want == emitted_attr_) return;
    std::string s = "\x1b[0m";
    if (want >= 0 && opt_.marks) {
        s = want == kReverse ? "\x1b[0;7m" : "\x1b[0;1m";
    } else if (want >= 0) {
        int fg = want & 15, bg = (want >> 4) & 7;
        s = "\x1b[0;";
        s += std::to_string(fg < 8 ? 30 + kAnsi[fg] : 90 + kAnsi[fg - 8]);
        s += ';';
        s += std::to_string(40 + kAnsi[bg]);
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

void Console::error_line(std::string_view s) {
    flush();
    std::string line;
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
    if (opt_.redirected || opt_.dumb) return;
    sync_attr();
    put("\x1b[H\x1b[2J");
    col_ = 1;
    row_ = 1;
}

void Console::clear_to_end() {
    if (opt_.redirected || opt_.dumb) return;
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

void Console::readline(std::string& line) {
    line.clear();
    for (;;) {
        int k = readkey();
        if (k == 13) break;
        if (k == 27 && in_eof_) break;
        if (k == 0) {
            readkey();
            continue;
        }
        if ((k == 8 || k == 127) && !line.empty()) {
            line.pop_back();
            if (!opt_.redirected) erase_left();
            continue;
        }
        if (k < 32 || k == 127) continue;
        line.push_back(static_cast<char>(k));
        if (!opt_.redirected) write(static_cast<char>(k));
    }
    if (!opt_.redirected) write('\n');
    flush();
}

void Console::erase_left() {
    put("\b \b");
    if (col_ > 1) --col_;
    if (opt_.dumb) row_text_.resize(static_cast<std::size_t>(col_ - 1), ' ');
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
