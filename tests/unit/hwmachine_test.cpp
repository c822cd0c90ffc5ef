// The real machine. Only PCI configuration space is read, through sysfs;
// no test drives a real port, MSR or CR0.
#include "harness.h"

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/linux/hwmachine.h"

namespace {

// The first PCI device sysfs lists, as bus, device, function.
bool first_device(int& bus, int& dev, int& fn, std::string& name) {
    DIR* d = opendir("/sys/bus/pci/devices");
    if (!d) return false;
    bool found = false;
    while (struct dirent* e = readdir(d)) {
        unsigned dom, b, dv, f;
        if (std::sscanf(e->d_name, "%x:%x:%x.%x", &dom, &b, &dv, &f) == 4 && dom == 0) {
            bus = static_cast<int>(b), dev = static_cast<int>(dv), fn = static_cast<int>(f);
            name = e->d_name + 5;
            found = true;
            break;
        }
    }
    closedir(d);
    return found;
}

// The first 64 bytes of the device's configuration space as lspci -xxx shows them.
std::vector<int> lspci_bytes(const std::string& name) {
    std::vector<int> bytes;
    FILE* p = popen(("lspci -xxx -s " + name + " 2>/dev/null").c_str(), "r");
    if (!p) return bytes;
    char line[256];
    while (fgets(line, sizeof line, p)) {
        unsigned off;
        int used = 0;
        // dump lines are "xx: " and bytes; the header line "bb:dd.f name" is not one
        if (std::sscanf(line, "%x:%n", &off, &used) != 1 || used != 3 || line[3] != ' ' || off >= 0x40) continue;
        const char* q = line + used;
        unsigned b;
        int n;
        while (std::sscanf(q, "%x%n", &b, &n) == 1) {
            bytes.push_back(static_cast<int>(b));
            q += n;
        }
    }
    pclose(p);
    return bytes;
}

// The first PCI device with the bytes lspci shows of it; skips without them.
struct PciDevice : ::testing::Test {
    int bus = 0, dev = 0, fn = 0;
    std::vector<int> want;
    uint32_t address = 0;  // configuration address of register 0, enable bit set
    void SetUp() override {
        std::string name;
        if (!first_device(bus, dev, fn, name)) GTEST_SKIP() << "no PCI devices";
        want = lspci_bytes(name);
        if (want.size() != 64) GTEST_SKIP() << "lspci not available";
        address = 0x80000000u | static_cast<uint32_t>(bus << 16 | dev << 11 | fn << 8);
    }
};

}  // namespace

TEST(HwMachine, WithoutRootItRefusesWithCode40) {
    pid_t pid = fork();
    if (pid == 0) {
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
        MachineError err;
        auto m = open_hw_machine(err);
        _exit(m ? 0 : (err.message.find("Kein Zugriff auf die Hardware") == 0 ? err.code : 98));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 40);
}

TEST_F(PciDevice, ConfigurationSpaceMatchesLspci) {
    // built directly: configuration space needs no port permission
    auto m = std::make_unique<HwMachine>(false, false, 0);
    const uint32_t addr = address;
    for (uint32_t off = 0; off < 0x40; off += 4) {
        m->port_out(32, 0xCF8, addr | off);
        uint32_t dw = m->port_in(32, 0xCFC);
        uint32_t expect = static_cast<uint32_t>(want[off] | want[off + 1] << 8 | want[off + 2] << 16 | want[off + 3] << 24);
        EXPECT_EQ(dw, expect) << "offset " << off;
        EXPECT_EQ(m->port_in(8, 0xCFD), (expect >> 8) & 0xFF) << "offset " << off;
        EXPECT_EQ(m->port_in(16, 0xCFE), expect >> 16) << "offset " << off;
    }
    m->port_out(32, 0xCF8, 0x80FFF800);  // bus FFh, device 1Fh: none there
    EXPECT_EQ(m->port_in(32, 0xCFC), 0xFFFFFFFFu);
    m->port_out(32, 0xCF8, addr & 0x7FFFFFFF);  // enable bit clear
    EXPECT_EQ(m->port_in(32, 0xCFC), 0xFFFFFFFFu);
}

TEST_F(PciDevice, ShowPassThroughTheInterpreter) {
    auto hw = std::make_unique<HwMachine>(false, false, 0);
    Harness h;
    set_machine(hw.get());
    char base[16];
    std::snprintf(base, sizeof base, "%08X", address);
    run_command(std::string("MODE INDEX32\nINDEXPORT CF8\nDATENPORT CFC\nBASEADR ") + base +
                    "\nINDEX32 00 ; ids\nINDEX 02 ; device low\nBIT 7-0\n",
                "SHOW");
    char ids[32], low[8];
    std::snprintf(ids, sizeof ids, "%02X%02X%02X%02X", want[3], want[2], want[1], want[0]);
    std::snprintf(low, sizeof low, "%02X", want[2]);
    std::string out = h.output();
    EXPECT_NE(out.find(std::string("INDEX32=00h          ") + ids + "; ids"), std::string::npos) << out;
    EXPECT_NE(out.find(std::string("INDEX=02h      ") + low + "; device low"), std::string::npos) << out;
    set_machine(h.sim.get());
}
