/*
 * Exchanges commands and bytes with the keyboard controller by polling its status port. A command
 * goes out through O8042byte, and then either a data byte follows it or I8042byte fetches the
 * reply. A wait that runs out prints a message, but the exchange goes on regardless.
 */
#include "x86/i8042.h"

#include "numbers/numbers.h"
#include "platform/console.h"
#include "platform/machine.h"

namespace {

constexpr uint16_t kStatus = 0x64, kData = 0x60;

// Polls the status port until done(status) or the count runs out; the
// counter is tested before the status, as the controller's timing expects.
// Whether it ran out.
template <class Done>
bool wait(int32_t start, Done done) {
    // start must be at least 1 and is the largest number of polls. A status that fits only on the
    // last poll still counts as run out. Interrupts stay off on return.
    int32_t timecnt = start;
    mach().cli();
    bool timed_out;
    do {
        --timecnt;
        timed_out = timecnt == 0;
    } while (!done(static_cast<uint8_t>(mach().port_in(8, kStatus))) && !timed_out);
    return timed_out;
}

}  // namespace

bool wait_input_ready() {
    const bool timed_out = wait(0x5FFFF, [](uint8_t s) { return (s & 0x02) == 0; });
    if (timed_out) con().writeln(message(Msg::TimeoutInputReady));
    return timed_out;
}

bool wait_output_full() {
    const bool timed_out = wait(0x5FFFF, [](uint8_t s) { return (s & 0x01) != 0; });
    if (timed_out) con().writeln(message(Msg::TimeoutOutputFull));
    return timed_out;
}

bool wait_output_clear() {
    const bool timed_out = wait(0xFFFF, [](uint8_t s) { return (s & 0x01) == 0; });
    if (timed_out) con().writeln(message(Msg::TimeoutOutputClear));
    return timed_out;
}

bool wait_command_ready() {
    const bool timed_out = wait(0x10000, [](uint8_t s) { return (s & 0x03) == 0; });
    if (timed_out) {
        con().write(message(Msg::TimeoutCommandReady));
        // The status is read anew and may differ from the one polled last.
        con().writeln(wbin(static_cast<uint8_t>(mach().port_in(8, kStatus))));
    }
    return timed_out;
}

void O8042byte(uint8_t b) {
    wait_command_ready();
    // Port 64h gives the status when read and takes a command when written. The wait before it
    // also wants the output buffer empty, so that a byte left there is not taken for the reply.
    mach().port_out(8, kStatus, b);
    wait_input_ready();
}

uint8_t I8042byte() {
    wait_output_full();
    // After a timeout this still returns whatever the port holds.
    uint8_t b = static_cast<uint8_t>(mach().port_in(8, kData));
    if (wait_output_clear()) con().writeln(message(Msg::TimeoutInCommand));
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
