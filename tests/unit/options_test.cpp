// The GNU habits of the long options: a value as the next argument, "--"
// ending the options, -h, --color's values; everything else stays a
// command or switch in its place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/options.h"

namespace {

struct Case {
    std::vector<std::string> args;  // after the program
    std::vector<std::string> rest;  // what the commands see
    std::string pci, capture, color;
    bool help;
    bool error;
};

TEST(Options, ValuesSeparatorHelpAndColour) {
    const Case cases[] = {
        {{"pci-header", "--pci", "00:1f.0", "SHOW"}, {"pci-header", "SHOW"}, "00:1f.0", "", "auto", false, false},
        {{"pci-header", "--pci=00:1f.0"}, {"pci-header"}, "00:1f.0", "", "auto", false, false},
        {{"BOARD", "--capture", "out.toml", "51=3F"}, {"BOARD", "51=3F"}, "", "out.toml", "auto", false, false},
        {{"BOARD", "--pci"}, {"BOARD"}, "", "", "auto", false, true},  // no value: an option unknown
        {{"--", "--pci=1", "-h"}, {"--pci=1", "-h"}, "", "", "auto", false, false},
        {{"BOARD", "/Q", "--", "--json"}, {"BOARD", "/Q", "--json"}, "", "", "auto", false, false},
        {{"-h"}, {}, "", "", "auto", true, false},
        {{"BOARD", "--color=never"}, {"BOARD"}, "", "", "never", false, false},
        {{"BOARD", "--color"}, {"BOARD"}, "", "", "always", false, false},
        {{"BOARD", "--color=dos"}, {"BOARD"}, "", "", "dos", false, false},
        {{"BOARD", "--color=blue"}, {"BOARD"}, "", "", "auto", false, true},
        {{"BOARD", "--color", "never"}, {"BOARD", "never"}, "", "", "always", false, false},  // its value only with '='
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"regmill"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Options o = take_options(args);
        std::vector<std::string> rest{"regmill"};
        rest.insert(rest.end(), c.rest.begin(), c.rest.end());
        const std::string shown = testing::PrintToString(c.args);
        EXPECT_EQ(args, rest) << shown;
        EXPECT_EQ(o.pci, c.pci) << shown;
        EXPECT_EQ(o.capture, c.capture) << shown;
        EXPECT_EQ(o.color, c.color) << shown;
        EXPECT_EQ(o.help, c.help) << shown;
        EXPECT_EQ(!o.error.empty(), c.error) << shown;
    }
}

}  // namespace
