// What the real machine allows this process, found without any hardware
// access: no port access, no MSR read or write, no mapping, no PCI
// configuration write, no device opened for writing.
#pragma once

#include <string>
#include <vector>

#include "platform/linux/hwmachine.h"

// The answer for one kind of access (texts in code page 437).
struct AccessAnswer {
    const char* kind;   // pci_read, pci_write, ports, mem, mem_bar, msr_read, msr_write
    std::string label;  // as the report names it
    bool ok = false;    // allowed, whole
    std::string text;   // ok, or the reason (a reservation where ok: writes logged)
};
struct AccessAnswers {
    std::string heading, user_label, user;  // the user, its capabilities and the lockdown state
    std::vector<AccessAnswer> kinds;
};
AccessAnswers access_answers(const HwOptions& o);
// One line a kind of access: "NAME: ok" or "NAME: the reason", after a line
// on the user, its capabilities and the lockdown state.
std::vector<std::string> access_report(const HwOptions& o);
