#include "x86/i8042.h"

#include "numbers/numbers.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "state/state.h"

namespace {

constexpr uint16_t kStatus = 0x64, kData = 0x60;

// Polls the status port until done(status) or the count runs out; the
// counter is tested before the status, as the controller's timing expects.
template <class Done>
uint8_t wait(int32_t start, Done done) {
    int32_t timecnt = start;
    mach().cli();
    uint8_t s;
    do {
        --timecnt;
        g.timeout = timecnt == 0;
        s = static_cast<uint8_t>(mach().port_in(8, kStatus));
    } while (!done(s) && !g.timeout);
    return s;
}

}  // namespace

void wait_input_ready() {
    wait(0x5FFFF, [](uint8_t s) { return (s & 0x02) == 0; });
    if (g.timeout) con().writeln(message(Msg::TimeoutInputReady));
}

void wait_output_full() {
    wait(0x5FFFF, [](uint8_t s) { return (s & 0x01) != 0; });
    if (g.timeout) con().writeln(message(Msg::TimeoutOutputFull));
}

void wait_output_clear() {
    wait(0xFFFF, [](uint8_t s) { return (s & 0x01) == 0; });
    if (g.timeout) con().writeln(message(Msg::TimeoutOutputClear));
}

void wait_command_ready() {
    wait(0x10000, [](uint8_t s) { return (s & 0x03) == 0; });
    if (g.timeout) {
        con().write(message(Msg::TimeoutCommandReady));
        con().writeln(wbin(static_cast<uint8_t>(mach().port_in(8, kStatus))));
    }
}

void O8042byte(uint8_t b) {
    wait_command_ready();
    mach().port_out(8, kStatus, b);
    wait_input_ready();
}

uint8_t I8042byte() {
    wait_output_full();
    uint8_t b = static_cast<uint8_t>(mach().port_in(8, kData));
    wait_output_clear();
    if (g.timeout) con().writeln(message(Msg::TimeoutInCommand));
    return b;
}

void O8042cmd(uint8_t cmd, uint8_t b) {
    O8042byte(cmd);
    wait_input_ready();
    mach().port_out(8, kData, b);
}

uint8_t I8042cmd(uint8_t cmd) {
    O8042byte(cmd);
    return I8042byte();
}
