// What the real machine allows this process, found without any hardware
// access: no port access, no MSR read or write, no mapping, no PCI
// configuration write, no device opened for writing.
#pragma once

#include <string>
#include <vector>

#include "platform/linux/hwmachine.h"

// One line a kind of access: "NAME: ok" or "NAME: the reason", after a line
// on the user, its capabilities and the lockdown state.
std::vector<std::string> access_report(const HwOptions& o);
