#include "fatal/fatal.h"

#include "platform/console.h"

void leave_program(int code) { throw ProgramExit{code}; }

void errorexit(const std::string& x, uint16_t n) {
    con().writeln();
    con().writeln(x);
    con().restore_start_attr();
    leave_program(n);
}
