#include "platform/linux/hwmachine.h"

std::unique_ptr<Machine> open_hw_machine(MachineError& err) {
    err.code = 40;
    err.message =
        "Kein Zugriff auf die Hardware: dieser Rechner wird noch nicht unterst\x81tzt, "
        "REGMILL_MACHINE=Datei w\x84hlt den simulierten PC";
    return nullptr;
}
