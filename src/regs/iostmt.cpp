/*
 * Runs one macro statement: a flush request, a recorded step, a test or a masked write, told apart
 * by its text and by whether recording is on.
 */
#include "regs/iostmt.h"

#include "numbers/numbers.h"
#include "platform/console.h"
#include "regs/access.h"
#include "regs/mask.h"
#include "regs/parse.h"
#include "regs/portseq.h"

namespace {

bool g_flush_pending = false;  // the statement "0" asks the next write to flush

}  // namespace

void reset_statements() { g_flush_pending = false; }

int32_t Do_IO(Statements& s, const std::string& b) {
    int32_t result = 0;
    if (b == "0") {
        g_flush_pending = true;
        return 0;
    }
    int32_t reg_index = gethex(b);
    const std::string mask = number_rest();
    if (recording()) {
        record_step(reg_index, mask);
        return 0;
    }
    // Added only after the recording branch, so a recorded step keeps its index as written; with
    // capbase 50h, index 4 reaches 54h.
    reg_index += s.capbase;
    if (mask[0] == '<' || mask[0] == '=') {
        result = GetMaskData(s.reach, mask, reg_index);
        if (s.trace_tests) con().writeln("$$IF ..." + mask + " " + ((result & 0xFF) ? "TRUE" : "FALSE"));
    } else {
        // The mask is resolved anew for each CPU; the trace and the caller get the last one's
        // value.
        each_cpu(s.reach, s.cpus, [&](RegisterReach& r) {
            result = GetMaskData(r, mask, reg_index);
            setreg(r, reg_index, result, g_flush_pending);
        });
        if (s.trace_writes) {
            con().write(Hexbyte(static_cast<uint8_t>(reg_index & 0xFF)) + ":=" + mask);
            con().write_right(Hexbyte(static_cast<uint8_t>(result & 0xFF)), 3);
            con().writeln();
        }
    }
    // A test uses up the request too.
    g_flush_pending = false;
    return result;
}
