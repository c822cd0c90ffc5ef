#include "differential.h"

#include <set>
#include <vector>

#include "driver/dispatch.h"
#include "driver/driver.h"
#include "fatal/fatal.h"
#include "fixture.h"
#include "grammar/keywords.h"
#include "interp/checker.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/sim/simmachine.h"
#include "platform/textfile.h"
#include "state/state.h"

namespace {

// Macro runs are bounded: each is a pass over the whole file.
constexpr std::size_t kMaxMacros = 8;

// Ends that the machine or the command causes, not a line of the file: an
// instruction the processor lacks, virtual mode, the hardware, the files of
// the run, a variable the command's empty list does not fill.
bool caused_by_line(int code) {
    switch (code) {
        case 0: case 5: case 21: case 22: case 32: return false;
        default: return code < 40 || code == 65 || code == 66;
    }
}

struct RunEnd {
    int code = 0;
    std::string place, message;
};

// One command on a fresh simulated PC; where a fatal end names a line.
RunEnd run(const std::string& command) {
    std::string out, err;
    RunEnd end;
    end.code = run_command(fresh_machine(), command, out, err);
    // the fatal end's FILE:LINE line is the last one written to standard error
    while (!err.empty() && err.back() == '\n') err.pop_back();
    const std::string last = err.substr(err.rfind('\n') == std::string::npos ? 0 : err.rfind('\n') + 1);
    const std::size_t c1 = last.find(".CFG:");
    if (c1 == std::string::npos) return end;
    const std::size_t c2 = last.find(": ", c1 + 5);
    if (c2 == std::string::npos) return end;
    end.place = last.substr(0, c2);
    end.message = last.substr(c2 + 2);
    return end;
}

}  // namespace

std::optional<Miss> differential(std::string_view input) {
    const std::vector<std::string> parts = split_parts(input, 3);
    put_file("FUZZ.CFG", parts[0]);
    put_file("A.CFG", parts[1]);
    put_file("B.CFG", parts[2]);
    enter_fixture_dir();
    std::set<std::string> found;
    // the check reads the files as they are now, not the copies the last run kept of them
    g.run_files = {};
    check_description("FUZZ", [&](const Finding& f) { found.insert(f.file + ":" + std::to_string(f.line)); });
    std::vector<std::string> commands{"SHOW"};
    for (const std::string& m : scan_description("FUZZ").macros) {
        if (commands.size() > kMaxMacros) break;
        // a command for the macro alone; a command OPEN or CLOSE records the
        // sequence a second time behind the first, which the command causes
        if (m.empty() || m[0] < 'A' || m[0] > 'Z' || m == keyword_name(Kw::Open) || m == keyword_name(Kw::Close)) continue;
        commands.push_back(m);
    }
    std::optional<Miss> miss;
    for (const std::string& c : commands) {
        const RunEnd e = run(c);
        if (!caused_by_line(e.code) || e.place.empty() || found.count(e.place)) continue;
        miss = Miss{c, e.place, e.message};
        break;
    }
    leave_fixture_dir();
    return miss;
}
