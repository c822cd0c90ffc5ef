/*
 * Runs the driver between installing the terminal's signal handlers and term_end_by_request, then
 * returns its exit code.
 */
#include "driver/driver.h"
#include "platform/term/terminal.h"

int main(int argc, char** argv) {
    term_install_signal_handlers();
    const int code = regmill_main(argc, argv);
    term_end_by_request();
    return code;
}
