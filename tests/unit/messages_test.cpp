// The message table: its places, and the exit codes that the README, the
// man page and --help list against the codes of its rows.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "driver/options.h"
#include "messages/messages.h"

namespace {

// A file that cannot be opened gives an empty string, not an error here. The callers then find no
// codes, and the comparison with table_codes(), which holds at least 0, fails.
std::string read_source(const std::string& name) {
    std::ifstream in(std::string(REGMILL_SOURCE_DIR) + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Code 0 is put in first, so it is expected in the lists even if no row carries it. The set folds
// rows that share a code into one.
std::set<int> table_codes() {
    std::set<int> codes{0};
    for (const Message& m : message_table()) codes.insert(m.code);
    return codes;
}

TEST(Messages, PlacesAreNumberedFromOneAndFilledInOnePass) {
    for (const Message& m : message_table()) {
        std::set<int> places;
        const std::string t = m.text;
        for (std::size_t i = 0; i + 1 < t.size(); ++i)
            if (t[i] == '%' && t[i + 1] >= '1' && t[i + 1] <= '9') places.insert(t[i + 1] - '0');
        int n = 0;
        // The set runs in ascending order, so the places must be 1, 2, 3 without a gap: a text
        // with %1 and %3 fails at 3 against 2.
        for (int p : places) EXPECT_EQ(p, ++n) << t;
    }
    // The first argument itself reads %2. A second pass over the filled text would turn it into
    // 50.
    EXPECT_EQ(message(Msg::ValueNotWritten, {"%2", "50"}), "Fehler, Wert %2 nicht in Register 50 geschrieben");
    EXPECT_EQ(message(Msg::NumberError, {}), "Fehler in Zahl:");
    EXPECT_EQ(exit_code(Msg::NumberError), 3);
    EXPECT_EQ(exit_code(Msg::Ok), 0);
}

// The first column of the table under "## Exit codes".
TEST(Messages, ReadmeListsEveryExitCode) {
    std::istringstream readme(read_source("README.md"));
    std::set<int> codes;
    std::string line;
    bool on = false;
    const std::regex row("\\| (\\d+) \\|.*");
    std::smatch m;
    while (std::getline(readme, line)) {
        // Each heading of this level sets the flag anew, so the section ends at the next one. A
        // "### " heading does not match and leaves it on.
        if (line.rfind("## ", 0) == 0) on = line == "## Exit codes";
        else if (on && std::regex_match(line, m, row)) codes.insert(std::stoi(m[1]));
    }
    EXPECT_EQ(codes, table_codes());
}

TEST(Messages, ManPageListsEveryExitCode) {
    std::istringstream man(read_source("regmill.1"));
    std::set<int> codes;
    std::string line, prev;
    bool on = false;
    // A code counts only on the line right after .TP, so bold text elsewhere in the section is
    // passed over. stoi reads the leading digits and ignores what follows them.
    while (std::getline(man, line)) {
        if (line.rfind(".SH", 0) == 0) on = line == ".SH EXIT STATUS";
        else if (on && prev == ".TP" && (line.rfind(".B ", 0) == 0 || line.rfind(".BR ", 0) == 0))
            codes.insert(std::stoi(line.substr(line.find(' ') + 1)));
        prev = line;
    }
    EXPECT_EQ(codes, table_codes());
}

// The lines "  10  ..." after "Exitcodes".
TEST(Messages, HelpListsEveryExitCode) {
    std::istringstream help(usage_text());
    std::set<int> codes;
    std::string line;
    bool on = false;
    // Two blanks must follow the number, which keeps a description that begins with a number and
    // one blank from being taken for a row.
    const std::regex row(" *(\\d+)  .*");
    std::smatch m;
    while (std::getline(help, line)) {
        if (line.rfind("Exitcodes", 0) == 0) on = true;
        else if (on && std::regex_match(line, m, row)) codes.insert(std::stoi(m[1]));
        else if (on && !line.empty() && line[0] != ' ') on = false;
    }
    EXPECT_EQ(codes, table_codes());
}

}  // namespace
