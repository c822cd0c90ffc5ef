// The description files of a run read once: a pass from memory, where it
// passes over the lines that do nothing while it looks for its register,
// does what a pass of the file from disk does.
#include "harness.h"

#include "interp/reader.h"
#include "interp/runfile.h"

namespace {

// Line ends of every kind, keywords in lower case and after blanks, a macro
// continued over a line that is a value case where its block is not taken,
// a cut line, and an index line that ends the file.
std::string tricky_cfg() {
    return "NAME runfile test\r\nMODE INDEX\r\nINDEXPORT 22\r\nDATENPORT 23\r\n"
           "MACRO SET50=50:==XXX1XXXX\r\nMACRO SET53=53:==XXX1XXXX\r\nMACRO L2ON=50:1XXXXXXX\r\n"
           ";; silent\r\n; shown comment\r\n\r\n"
           "INDEX 50 ; first\r\nBIT 7 ;0/1 top\r\nbit 6-4 ; lower case keyword\r\nxx1 = one\r\nELSE other\r\n"
           "*IF SET50\r\nMACRO WIDE=51:\\\r\nXXXXXXX1\r\n*ENDIF\r\n"
           "*IF SET53\r\nMACRO NARROW=51:\\\r\nXXXXXXX1\r\n*ENDIF\r\n"
           "  INDEX 51 ; after blanks\rBIT 3-0 ; low\rXXXX = ^HEX(X)\n"
           "WRITELN a display line\n"
           "index 53 ; lower case\n" +
           std::string(300, ' ') + "INDEX 50 ; cut\n"
           "=INDEX 51 ; after an equals sign\n"
           "else ; lower case\n"
           "INDEX 53";
}

struct Result {
    int code;
    std::string out, trace;
};

Result run(const std::string& cmd, bool from_disk) {
    Harness h;
    if (from_disk) g.run_files.bytes = kRunFilesMax;  // no room: every pass reads the file
    Result r;
    r.code = run_command(tricky_cfg(), cmd);
    r.out = h.output();
    r.trace = h.trace();
    return r;
}

}  // namespace

TEST(RunFile, LookingPassFromMemoryDoesWhatOneFromDiskDoes) {
    const std::string dat = write_file("RUNFILE.DAT", "50\r\n51=05\r\n53\r\nWIDE\r\n51\r\nSHOW\r\nL2ON\r\n53=01\r\n");
    for (const std::string& cmd : std::vector<std::string>{"50", "51", "53", "51=07", "53=10", "WIDE", "NARROW", "L2ON", "SHOW", "54",
                                  "DAT=" + dat}) {
        const Result memory = run(cmd, false), disk = run(cmd, true);
        EXPECT_EQ(memory.code, disk.code) << cmd;
        EXPECT_EQ(memory.out, disk.out) << cmd;
        EXPECT_EQ(memory.trace, disk.trace) << cmd;
        EXPECT_FALSE(memory.out.empty()) << cmd;
    }
}

TEST(RunFile, FileChangedDuringTheRunIsReadAsAtItsFirstOpening) {
    for (const bool beyond_budget : {false, true}) {
        Harness h;
        if (beyond_budget) g.run_files.bytes = kRunFilesMax;
        const std::string cfg = write_file("CHANGED.CFG", "MODE INDEX\r\nINDEXPORT 22\r\nDATENPORT 23\r\nINDEX 50 ; before\r\nBIT 7 ; top\r\n");
        g.output_redirected = true;
        g.conditionstack[0] = true;
        interpretCFG({.kind = cShowall}, cfg);
        const std::string first = h.output();
        write_file("CHANGED.CFG", "MODE INDEX\r\nINDEXPORT 22\r\nDATENPORT 23\r\nINDEX 51 ; after\r\nBIT 7 ; top\r\n");
        interpretCFG({.kind = cShowall}, cfg);
        const std::string second = h.output();
        EXPECT_NE(first.find("before"), std::string::npos);
        // beyond the budget a pass reads the file as it stands
        EXPECT_EQ(second.find("after") != std::string::npos, beyond_budget) << second;
    }
}
