#include "harness.h"

#include <unistd.h>

#include "display/value_editor/value_editor.h"

namespace {

// A terminal console with colours whose keys come from a pipe.
struct Keys {
    std::string out;
    std::unique_ptr<Console> c;
    int fds[2];
    explicit Keys(const std::string& keys) {
        EXPECT_EQ(pipe(fds), 0);
        EXPECT_EQ(write(fds[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
        close(fds[1]);
        ConsoleOptions o;
        o.redirected = false;
        o.colors = true;
        o.dos = true;  // the PC's colours, background included
        o.capture = &out;
        o.in_fd = fds[0];
        c = std::make_unique<Console>(o);
        set_console(c.get());
    }
    ~Keys() {
        set_console(nullptr);
        close(fds[0]);
    }
};

const charset kHex = make_charset("0123456789ABCDEFabcdef");

}  // namespace

TEST(Editline, Results) {
    struct Case { const char* input_text; const char* keys; const char* output_text; bool dirty; };
    const Case cases[] = {
        {"3F", "4\r", "4F", true},
        {"3F", "3F\r", "3F", false},
        {"3F", "12\x1b", "3F", false},
        {"3F", "123\r", "13", true},                  // the last position is overwritten again
        {"3F", "\x1b[D\x1b[D" "9\r", "9F", true},      // left stops at the first position
        {"3F", "\x1b[C\x1b[C\x1b[C" "0\r", "30", true},  // right stops at the last
        {"3F", "G\x7f\r", "3F", false},               // keys outside the set are ignored
        {"3F", "\x1b[A" "a\r", "aF", true},           // other extended keys do nothing
    };
    for (const Case& k : cases) {
        Keys keys(k.keys);
        std::string output_text;
        bool dirty = !k.dirty;
        Editline(k.input_text, kHex, output_text, dirty);
        EXPECT_EQ(output_text, k.output_text) << k.keys;
        EXPECT_EQ(dirty, k.dirty) << k.keys;
    }
}

TEST(Editline, ChangedCharactersAreRed) {
    Keys keys("34\r");
    con().textcolor(15);
    std::string output_text;
    bool dirty;
    Editline("3F", kHex, output_text, dirty);
    con().flush();
    // "3" equals the old digit: the current colour; "4" differs: red
    EXPECT_EQ(keys.out, "\x1b[0;97;40m3F\r3\r\x1b[1C\x1b[0;31;40m4\r\x1b[1C");
    EXPECT_EQ(con().textattr(), 15);  // white after a typed character
}

TEST(Editline, TextPastColumn80ContinuesOnTheNextRow) {
    Keys keys("\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C"
              "\x1b[C\x1b[C\x1b[C" "1\r");
    con().write(std::string(59, ' '));
    std::string output_text;
    bool dirty;
    Editline(std::string(32, '0'), make_charset("01"), output_text, dirty);
    EXPECT_EQ(output_text, std::string(21, '0') + "1" + std::string(10, '0'));
    EXPECT_EQ(con().wherey(), 2);
    con().flush();
    // position 22 is column 81: the first column of the next row
    EXPECT_NE(keys.out.find("\x1b[1B\r\x1b[0;31;40m1"), std::string::npos) << keys.out;
}
