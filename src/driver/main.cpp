#include "driver/driver.h"
#include "platform/term/terminal.h"

int main(int argc, char** argv) {
    term_install_signal_handlers();
    return regmill_main(argc, argv);
}
