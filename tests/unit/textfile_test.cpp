// The text file reader: line ends, the DOS end of file, code pages, cut
// lines, rewind, and the files it refuses.
#include <gtest/gtest.h>
#include <ctime>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/textfile.h"

namespace {

std::vector<std::string> read_lines(TextFile& f) {
    std::vector<std::string> lines;
    std::string line;
    while (!f.eof()) {
        f.readline(line);
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> lines_of(const std::string& content) {
    TextFile f;
    EXPECT_TRUE(f.open(write_file("lines.txt", content)));
    return read_lines(f);
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(TextFile, EveryLineEndEndsALine) {
    struct Case {
        const char* what;
        std::string content;
        Lines lines;
    } cases[] = {
        {"LF", "a\nb\n", {"a", "b"}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"CR only", "a\rb\r", {"a", "b"}},
        {"mixed", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        {"a lone CR among CR LF lines", "a\r\nb\rc\r\nd\r\n", {"a", "b", "c", "d"}},
        {"empty lines", "a\r\rb\n\nc\r\n\r\n", {"a", "", "b", "", "c", ""}},
        {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
        {"no end after the last line", "a\rlast", {"a", "last"}},
        {"empty file", "", {}},
        {"Ctrl-Z ends the file", "a\r\nb\x1a\r\nc\r\n", {"a", "b"}},
        {"Ctrl-Z after a CR", "a\r\x1a" "b", {"a"}},
    };
    for (const Case& c : cases) EXPECT_EQ(lines_of(c.content), c.lines) << c.what;
}

TEST(TextFile, LineEndsAndCtrlZAcrossTheBlockBoundary) {
    const std::size_t block = 65536;
    std::string s(block - 1, 'x');
    s += "\r\nnext\r";  // CR the last byte of the first block, LF the first of the next
    EXPECT_EQ(lines_of(s), (Lines{std::string(255, 'x'), "next"}));
    std::string z(block, 'y');
    z += "\rafter\x1aignored";
    EXPECT_EQ(lines_of(z), (Lines{std::string(255, 'y'), "after"}));
}

TEST(TextFile, LongLinesAreCutAndTheRestDropped) {
    EXPECT_EQ(lines_of(std::string(300, 'a') + "\rb\r"), (Lines{std::string(255, 'a'), "b"}));
    // a UTF-8 file: 255 characters of two bytes each, cut without splitting one
    std::string two;
    for (int i = 0; i < 400; ++i) two += "\xc3\xa4";  // a with diaeresis, CP437 84h
    EXPECT_EQ(lines_of(two + "\nnext"), (Lines{std::string(255, '\x84'), "next"}));
    // a line of a million bytes costs no more than one of 255
    EXPECT_EQ(lines_of(std::string(1000000, 'm') + "\n"), (Lines{std::string(255, 'm')}));
}

TEST(TextFile, Utf8IsDecidedForTheWholeFile) {
    // valid UTF-8 with multi-byte characters: converted, also when they
    // stand far behind the line that is read first
    std::string far = "Bin\xc3\xa4r\n" + std::string(100000, 'x') + "\n\xe2\x94\x80\n";
    Lines got = lines_of(far);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "Bin\x84r");
    EXPECT_EQ(got[2], "\xc4");
    // the first byte above 7Fh blocks behind the start: the lines before it are ASCII either way
    got = lines_of(std::string(200000, 'x') + "\nBin\xc3\xa4r\n");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], "Bin\x84r");
    got = lines_of(std::string(200000, 'x') + "\nBin\xc3\xa4r\n\x84\n");
    EXPECT_EQ(got[1], "Bin\xc3\xa4r");
    // one byte that is not UTF-8 anywhere in the file: every line is CP437 as written
    got = lines_of("Bin\xc3\xa4r\n" + std::string(100000, 'x') + "\n\x84\n");
    EXPECT_EQ(got[0], "Bin\xc3\xa4r");
    // a character split by the scan's block boundary is still one character
    std::string split = std::string(65530, 'x') + "\nabcd\xc3\xa4\n";
    got = lines_of(split);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], "abcd\x84");
    // what follows Ctrl-Z does not count
    EXPECT_EQ(lines_of("Bin\xc3\xa4r\n\x1a\x84"), (Lines{"Bin\x84r"}));
}

TEST(TextFile, RewindStartsAgainWithoutReopening) {
    TextFile f;
    ASSERT_TRUE(f.open(write_file("rewind.txt", "one\rtwo\r\nthree")));
    std::string line;
    f.readline(line);
    f.readline(line);
    EXPECT_EQ(line, "two");
    f.rewind();
    EXPECT_EQ(read_lines(f), (Lines{"one", "two", "three"}));
    f.rewind();
    EXPECT_EQ(read_lines(f), (Lines{"one", "two", "three"}));
}

TEST(TextFile, OnlyRegularFilesAreOpened) {
    TextFile f;
    EXPECT_FALSE(f.open(temp_dir()));
    EXPECT_FALSE(f.open("/dev/zero"));
    const std::string fifo = temp_dir() + "/fifo";
    ::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(f.open(fifo));  // at once: no writer is waited for
    EXPECT_FALSE(f.open(temp_dir() + "/no-such-file"));
    EXPECT_TRUE(f.open(write_file("regular.txt", "x")));
}

TEST(TextFile, NamesAreFoundInAnyCase) {
    write_file("MixedCase.Cfg", "found\n");
    TextFile f;
    ASSERT_TRUE(f.open(temp_dir() + "/MIXEDCASE.CFG"));
    EXPECT_EQ(read_lines(f), (Lines{"found"}));
}

TEST(TextFile, AtMostFortyFilesAreOpenAtOnce) {
    const std::string path = write_file("many.txt", "x\n");
    std::vector<std::unique_ptr<TextFile>> open;
    for (int i = 0; i < 40; ++i) {
        open.push_back(std::make_unique<TextFile>());
        ASSERT_TRUE(open.back()->open(path)) << i;
    }
    TextFile one_more;
    EXPECT_FALSE(one_more.open(path));
    open.back()->close();
    EXPECT_TRUE(one_more.open(path));
}

TEST(TextFile, UtcTimeIsTheCalendarsOwn) {
    // the epoch, a leap day, the last second of a day, of a year and of 2099
    for (const std::time_t t : {0LL, 951782400LL, 951868799LL, 1798847999LL, 1798848000LL, 4102444799LL}) {
        std::tm tm{};
        gmtime_r(&t, &tm);
        char want[32];
        std::strftime(want, sizeof want, "%Y-%m-%dT%H:%M:%SZ", &tm);
        EXPECT_EQ(utc_time_text(t), want) << t;
    }
}
