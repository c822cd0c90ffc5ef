#include "harness.h"

#include <unistd.h>

namespace {

struct Out {
    std::string text;
    std::unique_ptr<Console> c;
    explicit Out(bool redirected, bool colors = false, bool utf8 = true, bool dos = false) {
        ConsoleOptions o;
        o.redirected = redirected;
        o.colors = colors;
        o.dos = dos;
        o.utf8 = utf8;
        o.capture = &text;
        c = std::make_unique<Console>(o);
    }
    std::string get() {
        c->flush();
        return text;
    }
};

}  // namespace

TEST(Console, RedirectedOutputIsPlainText) {
    Out o(true);
    o.c->textcolor(4);
    o.c->write("rot");
    o.c->textbackground(7);
    o.c->clrscr();
    o.c->gotoxy(5, 1);
    o.c->restore_start_attr();
    o.c->clear_to_end();
    o.c->writeln(" ende");
    EXPECT_EQ(o.get(), "rot ende\n");
}

TEST(Console, TerminalColoursMapPcNumbersToAnsi) {
    struct Case { int fg, bg; const char* sgr; };
    const Case cases[] = {
        {4, 0, "\x1b[0;31;40m"},   // PC red is ANSI red (1)
        {1, 7, "\x1b[0;34;47m"},   // PC blue is ANSI blue (4)
        {15, 7, "\x1b[0;97;47m"},  // white: bright light grey
        {14, 1, "\x1b[0;93;44m"},  // yellow: bright brown
        {6, 3, "\x1b[0;33;46m"},
    };
    for (const Case& k : cases) {
        Out o(false, true, true, true);
        o.c->textbackground(k.bg);
        o.c->textcolor(k.fg);
        o.c->write("x");
        EXPECT_EQ(o.get(), std::string(k.sgr) + "x") << k.fg << "/" << k.bg;
    }
}

// Without --color=dos: the terminal's own foreground for the PC's text
// colours, never a background, no screen clear.
TEST(Console, TerminalsOwnColoursKeepTheHighlights) {
    struct Case { int fg, bg; const char* sgr; };
    const Case cases[] = {
        {4, 7, "\x1b[0;31m"},   // values and meanings: red
        {2, 7, "\x1b[0;32m"},   // keywords: green
        {14, 7, "\x1b[0;93m"},  // the debug echo: yellow
        {1, 0, "\x1b[0;34m"},   // the port trace: blue
        {15, 7, ""},            // the text: the terminal's own
        {7, 1, ""},
    };
    for (const Case& k : cases) {
        Out o(false, true);
        o.c->textbackground(k.bg);
        o.c->clrscr();
        o.c->textcolor(k.fg);
        o.c->write("x");
        o.c->clear_to_end();
        EXPECT_EQ(o.get(), std::string(k.sgr) + "x") << k.fg << "/" << k.bg;
    }
}

TEST(Console, ColourIsSentOnlyWhenItChangesAndStartColoursReset) {
    Out o(false, true, true, true);
    o.c->textcolor(2);
    o.c->write("a");
    o.c->textcolor(2);
    o.c->write("b");
    o.c->restore_start_attr();
    o.c->write("c");
    EXPECT_EQ(o.get(), "\x1b[0;32;40mab\x1b[0mc");
}

TEST(Console, TerminalWithoutColoursWritesNoSgr) {
    Out o(false, false);
    o.c->textcolor(4);
    o.c->write("x");
    EXPECT_EQ(o.get(), "x");
}

TEST(Console, WithoutColoursWhatColoursMarkIsBoldOrReverse) {
    std::string out;
    ConsoleOptions o;
    o.redirected = false;
    o.marks = true;
    o.capture = &out;
    Console c(o);
    c.textbackground(7);
    c.textcolor(4);  // the highlight: reverse video
    c.write("a");
    c.textcolor(15);  // normal text on the grey background: plain
    c.write("b");
    c.textcolor(2);  // any other colour: bold
    c.write("c");
    c.textcolor(14);
    c.write("d");
    c.restore_start_attr();
    c.write("e");
    c.flush();
    // Colours 2 and 14 are both shown as bold, so no sequence stands between c and d: a change
    // that looks the same sends nothing.
    EXPECT_EQ(out, "\x1b[0;7ma\x1b[0mb\x1b[0;1mcd\x1b[0me");
}

// After the tab c stands in column 9 and the cursor in 10. Going to 2 takes 8 backspaces; going
// back to 10 writes b, six spaces for columns 3 to 8, and c again. X then takes the cursor to 11.
TEST(Console, DumbTerminalGetsNoEscapeSequence) {
    std::string out;
    ConsoleOptions o;
    o.redirected = false;
    o.dumb = true;
    o.capture = &out;
    Console c(o);
    c.textcolor(4);
    c.clrscr();
    c.write('a');
    c.write("b\tc");
    c.gotoxy(2, 1);   // back by backspaces
    c.gotoxy(10, 1);  // on by writing the row again, the tab's columns as spaces
    c.write("X");
    c.clear_to_end();
    c.flush();
    EXPECT_EQ(out, "ab\tc" + std::string(8, '\b') + "b      cX");
    EXPECT_EQ(c.wherex(), 11);
}

TEST(Console, TraceRestoresTheSavedAttribute) {
    Out o(false, true);
    o.c->textcolor(15);
    int saved = o.c->textattr();
    o.c->textcolor(1);
    o.c->set_textattr(saved);
    EXPECT_EQ(o.c->textattr(), saved);
    Out s(false, true);
    // The attribute read before any colour is set stands for the terminal's own colours, so
    // putting it back must not send a colour.
    int start = s.c->textattr();
    s.c->textcolor(1);
    s.c->set_textattr(start);
    s.c->write("z");
    EXPECT_EQ(s.get(), "z");  // still the terminal's own colours
}

TEST(Console, Cp437IsWrittenAsUtf8UnlessRawIsAsked) {
    Out u(true);
    u.c->write("ge\x94" "ffnet \x84 \xe1 \xc4 \x1b");
    EXPECT_EQ(u.get(), "geöffnet ä ß ─ ←");
    Out r(true, false, false);
    r.c->write("\x94\x1b");
    EXPECT_EQ(r.get(), "\x94?");  // an escape from a file never reaches the terminal
}

TEST(Console, ControlCharactersFromAFileAreShownNotObeyed) {
    // CR, BS, BEL, NUL, DEL and CSI (9Bh): only TAB and the line break act
    const std::string text = std::string("a\rb\bc\ad") + '\0' + "e\x7f\x9b[2Jf\tg";
    struct Case { bool redirected, utf8; const char* out; };
    const Case cases[] = {
        {false, true, "a\u266Ab\u25D8c\u2022d?e\u2302\u00A2[2Jf\tg"},
        {false, false, "a?b?c?d?e??[2Jf\tg"},
        {true, false, "a?b?c?d?e?\x9b[2Jf\tg"},  // a file keeps the code page's letters
    };
    // Fifteen characters before the tab put the cursor at 16, the tab moves it to 17 and g to 18,
    // the same for all three outputs.
    for (const Case& c : cases) {
        Out o(c.redirected, false, c.utf8);
        o.c->write(text);
        EXPECT_EQ(o.c->wherex(), 18) << c.out;  // one column for each, tab to 17
        EXPECT_EQ(o.get(), c.out);
    }
}

TEST(Console, ErrorLinesShowControlCharactersToo) {
    std::string out, err;
    ConsoleOptions o;
    o.capture = &out;
    o.error_capture = &err;
    o.utf8 = false;
    Console c(o);
    c.error_line("a\rb\x1b[2J\x9b");  // standard error is taken for a terminal
    EXPECT_EQ(err, "regmill: a?b?[2J?\n");
}

TEST(Console, LineEditorEchoErasesOnATerminal) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "ab\x7f" "c\n", 5), 5);
    // With the writing end closed, a read past the five bytes would meet the end of input instead
    // of waiting for ever.
    close(fds[1]);
    std::string out;
    ConsoleOptions o;
    o.redirected = false;
    o.capture = &out;
    o.in_fd = fds[0];
    Console c(o);
    std::string line;
    c.readline(line);
    EXPECT_EQ(line, "ac");
    // DEL goes back one column, overwrites b with a blank and goes back again.
    EXPECT_EQ(out, "ab\b \bc\n");
    close(fds[0]);
}

// The whole text is judged at once: one byte that is not valid UTF-8 leaves all of it unchanged.
// The euro sign has no place in CP437 and becomes a question mark.
TEST(Console, Utf8FilesBecomeCp437) {
    EXPECT_EQ(to_cp437_if_utf8("Bin\xc3\xa4r \xe2\x94\x80 \xe2\x82\xac"), "Bin\x84r \xc4 ?");
    EXPECT_EQ(to_cp437_if_utf8("plain ascii"), "plain ascii");
    EXPECT_EQ(to_cp437_if_utf8("Bin\x84r"), "Bin\x84r");               // not UTF-8: taken as CP437
    EXPECT_EQ(to_cp437_if_utf8("\xc3\xa4 \x84"), "\xc3\xa4 \x84");     // mixed: not valid UTF-8
}

TEST(Console, ColumnsAreCounted) {
    Out r(true);
    r.c->write(std::string(100, 'x'));
    EXPECT_EQ(r.c->wherex(), 101);  // redirected: the characters of the line
    r.c->writeln();
    EXPECT_EQ(r.c->wherex(), 1);
    Out t(false);
    t.c->write(std::string(79, 'x'));
    EXPECT_EQ(t.c->wherex(), 80);
    // y fills column 80 and z starts the next row, so the column after it is 2.
    t.c->write("yz");  // the terminal wraps after column 80, as a PC screen does
    EXPECT_EQ(t.c->wherex(), 2);
    EXPECT_EQ(t.c->wherey(), 2);
    EXPECT_NE(t.get().find("y\r\nz"), std::string::npos);
}

TEST(Console, GotoxyMovesRelativeToTheCountedPosition) {
    Out t(false);
    t.c->writeln("first");
    t.c->write("abc");
    t.c->gotoxy(2, 1);
    t.c->gotoxy(10, 2);
    // From row 2 the first move goes one up, back to column 1 and one to the right for column 2;
    // the second goes one down and 9 to the right for column 10.
    EXPECT_EQ(t.get(), "first\nabc\x1b[1A\r\x1b[1C\x1b[1B\r\x1b[9C");
}

TEST(Console, KeyDecoderHandlesEverySplit) {
    struct Case { const char* bytes; std::vector<int> keys; };
    const Case cases[] = {
        {"a\r\n", {'a', 13, 13}},
        {"\x1b[C", {0, 77}}, {"\x1bOC", {0, 77}}, {"\x1b[D", {0, 75}}, {"\x1bOD", {0, 75}},
        {"\x1b[A", {0, 1}}, {"\x1b[3~", {0, 1}}, {"\x1b[1;5C", {0, 1}},
        {"x\x1b[Cy", {'x', 0, 77, 'y'}},
    };
    for (const Case& c : cases) {
        const std::string in = c.bytes;
        for (std::size_t cut = 0; cut <= in.size(); ++cut) {
            std::vector<int> keys;
            std::string pending = in.substr(0, cut);
            // decode_keys returns how many bytes it used; the rest, such as a sequence cut after
            // its ESC, waits in front of the next piece. The second call says that the input has
            // ended, so nothing may remain.
            pending.erase(0, decode_keys(pending, false, keys));
            pending += in.substr(cut);
            pending.erase(0, decode_keys(pending, true, keys));
            EXPECT_EQ(keys, c.keys) << "split at " << cut << " of " << in.size();
            EXPECT_TRUE(pending.empty());
        }
    }
}

TEST(Console, LoneEscapeNeedsTheEndOfInput) {
    std::vector<int> keys;
    EXPECT_EQ(decode_keys("\x1b", false, keys), 0u);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(decode_keys("\x1b", true, keys), 1u);
    EXPECT_EQ(keys, std::vector<int>{27});
    keys.clear();
    decode_keys("\x1bq", false, keys);  // ESC then a key that starts no sequence
    EXPECT_EQ(keys, (std::vector<int>{27, 'q'}));
}

TEST(Console, KeysAndLinesFromAPipe) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string input = "\x1b[Cq12\r\nab\x7f" "c\n";
    ASSERT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(fds[1]);
    std::string out;
    ConsoleOptions o;
    o.capture = &out;
    o.in_fd = fds[0];
    Console c(o);
    // An arrow key is two results, 0 and then 77, and takes two calls.
    EXPECT_EQ(c.readkey(), 0);
    EXPECT_EQ(c.readkey(), 77);
    EXPECT_EQ(c.readkey(), 'q');
    std::string line;
    c.readline(line);
    EXPECT_EQ(line, "12");
    c.readline(line);  // the LF after the CR: an empty line
    EXPECT_EQ(line, "");
    c.readline(line);
    EXPECT_EQ(line, "ac");
    EXPECT_EQ(c.readkey(), 27);  // no more input: halt
    close(fds[0]);
}

// An end's message: on both streams, or once where they are one terminal;
// "regmill: " where no file line is its place.
TEST(Console, ErrorMessageOnceOnOneTerminal) {
    for (const bool same : {false, true}) {
        std::string out, err;
        ConsoleOptions o;
        o.redirected = false;
        o.same_terminal = same;
        o.capture = &out;
        o.error_capture = &err;
        Console c(o);
        c.error_message("Fehler", "Fehler");
        c.error_message("Fehler", "Fehler", "C.CFG:2: ");
        c.flush();
        EXPECT_EQ(out, same ? "" : "Fehler\nFehler\n");
        EXPECT_EQ(err, "regmill: Fehler\nC.CFG:2: Fehler\n");
    }
}

// The text lines of a --json run: beyond the bytes held in memory they go to
// a temporary file, and come back in order, each once, the unfinished last too.
TEST(Console, MessageLinesBeyondTheMemoryBoundComeBackInOrder) {
    MessageLines m;
    std::string expected;
    const std::size_t count = 3 * MessageLines::kHeldMax / 40;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string line = "line " + std::to_string(i) + std::string(30, '.');
        m.feed(line + "\n\n");  // an empty line is no line
        expected += line + "|";
    }
    m.feed("unfinished");
    expected += "unfinished|";
    EXPECT_NE(m.spill, nullptr);
    EXPECT_LT(m.held, MessageLines::kHeldMax);
    MessageLines moved = std::move(m);
    std::string got;
    moved.each([&](std::string_view l) { got += std::string(l) + "|"; });
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(moved.take().empty());
}
