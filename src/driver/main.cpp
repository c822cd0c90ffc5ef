#include <cstdio>
#include <cstdlib>

#include "driver/driver.h"
#include "platform/term/terminal.h"

int main(int argc, char** argv) {
    term_install_signal_handlers();
    const int code = regmill_main(argc, argv);
    term_end_by_request();
    // the run has closed its files and written its output: the macro list
    // and the other tables of the shared state are the OS's to free, which
    // their destructors would take longer for (100,000 macros: a seventh)
    std::fflush(nullptr);
    std::_Exit(code);
}
