#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "platform/linux/access.h"

namespace {

int g_answer = 0;
int answer(bool) { return g_answer; }

bool rawio() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 7, "CapEff:") == 0) return (std::stoull(line.substr(7), nullptr, 16) >> 17) & 1;
    return false;
}

std::string ports_line(int err) {
    HwOptions o;
    o.rights = answer;  // never the real request
    o.sysfs = "/nonexistent";
    g_answer = err;
    for (const std::string& l : access_report(o))
        if (l.rfind("Port-Zugriff", 0) == 0) return l.substr(l.find(':') + 1);
    return "";
}

}  // namespace

// With this process's own rights the port line is the kernel's answer to
// the request itself: a kernel without port I/O (ENOSYS) says so, though
// the capabilities would allow it.
TEST(AccessReport, PortLineIsTheKernelsAnswer) {
    if (!rawio()) GTEST_SKIP() << "needs CAP_SYS_RAWIO";
    EXPECT_EQ(ports_line(ENOSYS), "    der Kernel hat keinen Port-Zugriff (ENOSYS)");
    EXPECT_EQ(ports_line(EPERM), "    keine root-Rechte (CAP_SYS_RAWIO fehlt)");
}
