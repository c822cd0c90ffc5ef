// libFuzzer target over the interactive step and the line editor: a pass over
// a small board on a console that is a terminal (cursor column counted,
// lines wrapped at 80, colours), with the keys taken from the input. The
// first byte chooses the console and the command, the rest are the keys.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "driver/dispatch.h"
#include "driver/driver.h"
#include "fatal/fatal.h"
#include "fixture.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/sim/simmachine.h"
#include "platform/textfile.h"
#include "state/state.h"

namespace {

// A small board with each kind of register: value cases with expressions,
// a 16-bit pair, 32 bits with a long name and a meaning past column 80, an
// MSR and CR0. Small, so that a pass is quick and many keys fit a second.
const char kBoard[] = R"(MODE INDEX
INDEXPORT 22
DATENPORT 23
MACRO OPEN=22:11000011,23:XXX1XXXX
MACRO CLOSE=22:11000011,23:XXX0XXXX
INDEX 50 ; cache control
BIT 7 ;0/1 L2 cache
BIT 6-5 ; cache mode
00 = write-through
10 = ^DEZ(X*16) KB burst
BIT$ 4-0 ; divider
$X = ^HEX(X)
INDEX 50/51 ; pair
BIT 15-00 ;
ELSE ^DEZ(X+2) clocks
MODE INDEX32
INDEXPORT CF8
DATENPORT CFC
BASEADR 80000000
INDEX32 08 ; class code and revision, a register name long enough to run past the end of the screen line
BIT 31-08 ; class
BIT 07-00 ; revision
XXXXXXXX = revision ^HEX(X) with a meaning text that is long enough to wrap at the end of the screen line
MODE RDMSR
BASEADR 0
INDEX 1B:1 ; APIC base
BIT 3 ;0/1 APIC global enable
CR0
BIT 0 ;0/1 PE
)";

const char* const kCommands[] = {"SHOW", "50", "50/51", "1B:1", "CR0", "08"};

int g_keys = -1;  // the keys, a file in memory read from its start each input

void set_keys(std::string_view keys) {
    if (g_keys < 0) g_keys = memfd_create("keys", MFD_CLOEXEC);
    if (g_keys < 0 || ftruncate(g_keys, 0) != 0 || pwrite(g_keys, keys.data(), keys.size(), 0) != static_cast<ssize_t>(keys.size()) ||
        lseek(g_keys, 0, SEEK_SET) != 0)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    put_file("KEYS.CFG", kBoard);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t how = data[0];
    set_keys(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

    reset_run_state();
    std::string out;
    ConsoleOptions o;
    o.redirected = false;
    const int style = how & 3;  // plain, colours, NO_COLOR marks, TERM=dumb
    o.colors = style == 1;
    o.marks = style == 2;
    o.dumb = style == 3;
    o.utf8 = (how & 4) != 0;
    o.capture = &out;
    o.error_capture = &out;
    o.in_fd = g_keys;
    Console console(o);
    set_console(&console);
    set_machine(&fresh_machine());
    set_invalid_opcode_handler(int06);
    g.output_redirected = false;
    g.cfgname = "KEYS";
    TextFile none;
    enter_fixture_dir();
    try {
        run_next_command(none, kCommands[(how >> 3) % (sizeof kCommands / sizeof kCommands[0])]);
    } catch (const ProgramExit&) {
    }
    leave_fixture_dir();
    set_machine(nullptr);
    set_console(nullptr);
    return 0;
}
