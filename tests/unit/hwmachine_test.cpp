// The real machine. Of the real hardware only PCI configuration space is
// read, through sysfs; writes, refusals and MSRs run on a sysfs and /dev of
// the test's own, and port rights are never granted, so no test drives a
// real port, MSR or CR0.
#include "harness.h"

#include <dirent.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <cstdio>
#include <vector>

#include "platform/linux/hwmachine.h"

namespace {

// The port rights request of every test: it is never granted, so no test
// reaches a real port, even as root on a machine that would allow it.
int g_rights_errno = EPERM;
// g_rights_calls counts the requests since never_granted last ran, so 0 proves that no port rights
// were asked for; g_rights_all keeps whether the latest request wanted all ports.
int g_rights_calls = 0;
bool g_rights_all = false;
// Takes the place of the system's answer. A g_rights_errno of 0 is turned into EPERM, so success
// cannot be reported whatever a test leaves there.
int refuse_rights(bool all_ports) {
    ++g_rights_calls;
    g_rights_all = all_ports;
    return g_rights_errno != 0 ? g_rights_errno : EPERM;
}

HwOptions never_granted() {
    HwOptions o;
    o.rights = refuse_rights;
    o.root = false;  // as a user; a case as root says so
    g_rights_calls = 0;
    return o;
}

// The first PCI device sysfs lists, as bus, device, function.
bool first_device(int& bus, int& dev, int& fn, std::string& name) {
    // Takes the first name in directory order whose domain is 0, as the address written to CF8h
    // has no room for a domain. The entries . and .. fail the scan.
    DIR* d = opendir("/sys/bus/pci/devices");
    if (!d) return false;
    bool found = false;
    while (struct dirent* e = readdir(d)) {
        unsigned dom, b, dv, f;
        if (std::sscanf(e->d_name, "%x:%x:%x.%x", &dom, &b, &dv, &f) == 4 && dom == 0) {
            bus = static_cast<int>(b), dev = static_cast<int>(dv), fn = static_cast<int>(f);
            // Skips the five characters 0000: of the name and leaves bb:dd.f, the form lspci -s
            // takes.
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
        // Counts the characters up to and including the colon. The header 00:1f.0 also gives 3,
        // but has a digit at line[3] where a dump line has a blank. Offsets from 40h up are
        // dropped, so four lines of sixteen bytes make the 64.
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
    // GTEST_SKIP returns from SetUp and the test body is not run, so a body can rely on a valid
    // address and on want holding exactly 64 bytes.
    void SetUp() override {
        std::string name;
        if (!first_device(bus, dev, fn, name)) GTEST_SKIP() << "no PCI devices";
        want = lspci_bytes(name);
        if (want.size() != 64) GTEST_SKIP() << "lspci not available";
        // Bus from bit 16, device from bit 11, function from bit 8: 00:1f.3 gives 8000FB00h.
        address = 0x80000000u | static_cast<uint32_t>(bus << 16 | dev << 11 | fn << 8);
    }
};

}  // namespace

TEST_F(PciDevice, ConfigurationSpaceMatchesLspci) {
    // configuration space needs no port rights; the request would end the test
    auto m = std::make_unique<HwMachine>(never_granted());
    const uint32_t addr = address;
    for (uint32_t off = 0; off < 0x40; off += 4) {
        // The lowest offset is the lowest byte: bytes 86 80 34 12 make the dword 12348086h, so
        // port CFDh must give 80h and the word at CFEh 1234h.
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
    auto hw = std::make_unique<HwMachine>(never_granted());
    // Harness installs its simulated PC, so the real machine has to be set after it. hw is
    // declared first and therefore outlives h.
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

namespace {

// A sysfs and /dev of our own in a temporary folder, so that no real device
// is written. Its PCI function sits at fe:1f.7, where no real PC has one: a
// fault in the root setting then finds no device instead of a real one.
struct FakeSysfs : ::testing::Test {
    // 80FEFF00h is the enable bit, bus FEh, device 1Fh (F800h) and function 7 (700h), the same
    // function as in config_path.
    static constexpr const char* kPci = "MODE INDEX32\nINDEXPORT CF8\nDATENPORT CFC\nBASEADR 80FEFF00\n";
    std::unique_ptr<Harness> h;
    std::string root;
    HwOptions opt;
    std::unique_ptr<HwMachine> hw;
    std::vector<int> cpus{0};  // the CPUs a run uses

    void SetUp() override {
        h = std::make_unique<Harness>();
        char tmpl[] = "/tmp/regmill-sysfs-XXXXXX";
        root = mkdtemp(tmpl);
        chmod(root.c_str(), 0755);
        opt = never_granted();
        opt.sysfs = root;
        opt.dev = root + "/dev";
        g_rights_errno = EPERM;
    }
    void TearDown() override {
        set_machine(h->sim.get());
        hw.reset();
        std::filesystem::remove_all(root);
    }
    std::string config_path() const { return root + "/bus/pci/devices/0000:fe:1f.7/config"; }
    // The function's config file: n bytes, each holding its own offset.
    void add_function(std::size_t n) {
        std::filesystem::create_directories(root + "/bus/pci/devices/0000:fe:1f.7");
        std::string bytes;
        for (std::size_t i = 0; i < n; ++i) bytes += static_cast<char>(i);
        std::ofstream(config_path(), std::ios::binary) << bytes;
    }
    void link_device(const std::string& path, const char* target) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::create_symlink(target, path);
    }
    void set_lockdown(const char* line) {
        std::filesystem::create_directories(root + "/kernel/security");
        if (line) std::ofstream(root + "/kernel/security/lockdown") << line << "\n";
        else std::filesystem::remove(root + "/kernel/security/lockdown");
    }
    HwMachine& machine() {
        if (!hw) hw = std::make_unique<HwMachine>(opt);
        set_machine(hw.get());
        return *hw;
    }
    int run(const std::string& cfg, const std::string& cmd) {
        machine();
        reset_run_state();
        g.output_redirected = true;
        g.cpus = cpus;
        g.msr_cpu = cpus.front();
        return run_command(cfg, cmd);
    }
};

std::size_t count(const std::string& s, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST_F(FakeSysfs, RefusedPortRightsEndWithCode40NamingThePortAndTheCause) {
    const struct {
        int err;
        const char* lockdown;
        const char* cause;
        bool root = false;  // the run as root
    } cases[] = {
        {EPERM, nullptr, "keine root-Rechte"},
        {EACCES, "none [integrity] confidentiality", "keine root-Rechte"},  // lockdown answers EPERM only
        {ENOSYS, nullptr, "der Kernel hat keinen Port-Zugriff (ENOSYS)"},
        {EPERM, "none [integrity] confidentiality", "Kernel-Lockdown (integrity)"},
        {EPERM, "none integrity [confidentiality]", "Kernel-Lockdown (confidentiality)"},
        {EPERM, "[none] integrity confidentiality", "keine root-Rechte"},
        {EPERM, nullptr, "der Kernel verweigert es auch root (EPERM)", true},
        {EACCES, nullptr, "Fehler 13 (Permission denied)", true},
    };
    for (const auto& c : cases) {
        opt.root = c.root;
        hw.reset();
        set_lockdown(c.lockdown);
        g_rights_errno = c.err;
        EXPECT_EQ(run("MODE DIRECT\nINDEX 80 ; POST code\nBIT 7-0 ; code\n", "SHOW"), 40) << c.cause;
        EXPECT_NE(h->output().find(std::string("\nKein Zugriff auf Port 0080h: ") + c.cause +
                                   " (REGMILL_MACHINE=Datei w\x84hlt den simulierten PC)\n"),
                  std::string::npos)
            << c.cause;
        EXPECT_FALSE(g_rights_all) << "ports below 400h need ioperm only";
    }
}

TEST_F(FakeSysfs, PortsFrom400hUpAskForAllPorts) {
    // Base 400h plus index 80h is port 480h. ioperm reaches the ports below 400h; beyond them the
    // request has to be for all ports at once.
    EXPECT_EQ(run("MODE DIRECT\nBASEADR 400\nINDEX 80 ; high port\nBIT 7-0 ; code\n", "SHOW"), 40);
    EXPECT_TRUE(g_rights_all);
    EXPECT_NE(h->output().find("Kein Zugriff auf Port 0480h: keine root-Rechte"), std::string::npos);
}

TEST_F(FakeSysfs, PciThroughThePortsAsksForPortRights) {
    add_function(256);
    // The config file is there and could serve the read, yet the ports are asked for. CF8h is the
    // one named because the address is written before the data port is read.
    opt.pci_ports = true;  // REGMILL_PCI=ports
    EXPECT_EQ(run(std::string(kPci) + "INDEX32 00 ; ids\nBIT 31-00 ; all\n", "SHOW"), 40);
    EXPECT_NE(h->output().find("Kein Zugriff auf Port 0CF8h: keine root-Rechte"), std::string::npos);
}

TEST_F(FakeSysfs, ErrorsBeforeTheFirstPortAccessAreReportedAsOnTheSimulatedPc) {
    // 4G0 is no hex number, so the run ends with code 1 before a port is touched and the output
    // must not speak of missing rights.
    EXPECT_EQ(run("MODE DIRECT\nBASEADR 4G0\nINDEX 80 ; port\n", "SHOW"), 1);
    EXPECT_EQ(g_rights_calls, 0);
    EXPECT_EQ(h->output().find("Kein Zugriff"), std::string::npos);
}

TEST_F(FakeSysfs, ConfigFileServesEveryWidthAndStaysOpen) {
    add_function(256);
    HwMachine& m = machine();
    // Each byte is its own offset: 40h to 43h read as the dword 43424140h, whose second byte is
    // 41h and whose upper word is 4342h.
    m.port_out(32, 0xCF8, 0x80FEFF40);
    EXPECT_EQ(m.port_in(32, 0xCF8), 0x80FEFF40u);
    EXPECT_EQ(m.port_in(32, 0xCFC), 0x43424140u);
    EXPECT_EQ(m.port_in(8, 0xCFD), 0x41u);
    EXPECT_EQ(m.port_in(16, 0xCFE), 0x4342u);
    // the file is read through the descriptor of the first access
    std::filesystem::remove(config_path());
    m.port_out(32, 0xCF8, 0x80FEFF80);
    EXPECT_EQ(m.port_in(32, 0xCFC), 0x83828180u);
    m.port_out(32, 0xCF8, 0x80FEF700);  // fe:1e.7: no such function
    EXPECT_EQ(m.port_in(32, 0xCFC), 0xFFFFFFFFu);
    EXPECT_EQ(m.port_in(8, 0xCFF), 0xFFu);
    m.port_out(32, 0xCF8, 0x00FEFF40);  // enable bit clear
    EXPECT_EQ(m.port_in(32, 0xCFC), 0xFFFFFFFFu);
    EXPECT_EQ(g_rights_calls, 0);
    EXPECT_EQ(h->output(), "");
}

TEST_F(FakeSysfs, BytesSysfsDoesNotServeAreReportedOnceAndShownAsAllOnes) {
    add_function(64);  // what a user without root rights gets
    // 3Ch is the last dword the 64 bytes hold in full, 3F3E3D3Ch. 40h and 44h both lie beyond
    // them, yet the warning comes once.
    EXPECT_EQ(run(std::string(kPci) + "INDEX32 3C ; last served\nBIT 31-00 ; all\nINDEX32 40 ; beyond\nBIT 31-00 ; all\n"
                  "INDEX32 44 ; beyond too\nBIT 31-00 ; all\n",
                  "SHOW"),
              -1);
    const std::string out = h->output();
    // The kernel serves root the whole space, so for root a short file must have another cause
    // than missing rights.
    const std::string why = geteuid() == 0 ? "Datei zu kurz" : "ohne root-Rechte nur die ersten 64 Bytes";
    EXPECT_NE(out.find("INDEX32=3Ch          3F3E3D3C; last served"), std::string::npos) << out;
    EXPECT_NE(out.find("INDEX32=40h          \nWarnung: PCI fe:1f.7 liefert ab Offset 40h keine Daten (" + why +
                       "); gezeigt wird FFh\n                     FFFFFFFF; beyond"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("INDEX32=44h          FFFFFFFF; beyond too"), std::string::npos) << out;
    EXPECT_EQ(count(out, "Warnung"), 1u) << out;
}

TEST_F(FakeSysfs, AConfigFileThatIsNoRegularFileIsNotReadAndDoesNotBlock) {
    std::filesystem::create_directories(root + "/bus/pci/devices/0000:fe:1f.7");
    ASSERT_EQ(mkfifo(config_path().c_str(), 0600), 0);  // nobody writes it: a read would wait for ever
    // -1: the run goes on to its end, with all ones shown for the register.
    EXPECT_EQ(run(std::string(kPci) + "INDEX32 00 ; id\nBIT 31-00 ; all\n", "SHOW"), -1);
    const std::string out = h->output();
    EXPECT_NE(out.find("Warnung: PCI fe:1f.7 nicht lesbar: keine normale Datei; gezeigt wird FFh"), std::string::npos)
        << out;
    EXPECT_NE(out.find("FFFFFFFF; id"), std::string::npos) << out;
}

TEST_F(FakeSysfs, AWriteChangesOnlyItsBytesOfTheConfigFile) {
    add_function(256);
    EXPECT_EQ(run(std::string(kPci) + "INDEX 04 ; command\nBIT 7-0 ; low byte\n", "04=07"), -1);
    const std::string bytes = read_file(config_path());
    ASSERT_EQ(bytes.size(), 256u);
    // Any other byte still equals its offset; a write of the whole dword 00000007h, for one, would
    // show at offsets 5 to 7.
    for (std::size_t i = 0; i < 256; ++i) EXPECT_EQ(static_cast<uint8_t>(bytes[i]), i == 4 ? 7 : i) << i;
    EXPECT_EQ(g_rights_calls, 0);
}

TEST_F(FakeSysfs, ARefusedWriteEndsWithCode42NamingDeviceOffsetAndCause) {
    link_device(config_path(), "/dev/full");  // a device: neither read nor written
    EXPECT_EQ(run(std::string(kPci) + "INDEX 04 ; command\nBIT 7-0 ; low byte\n", "04=07"), 42);
    const std::string out = h->output();
    EXPECT_NE(out.find("\nPCI fe:1f.7 Offset 04h nicht geschrieben: keine normale Datei"), std::string::npos) << out;
}

TEST_F(FakeSysfs, AWriteWithoutRootRightsEndsWithCode42) {
    add_function(256);
    chmod(config_path().c_str(), 0444);  // as the kernel's file looks to a user: not writable
    // Root passes over the mode bits, so the check runs as an ordinary user, and in a child
    // because rights once given up do not come back.
    pid_t pid = fork();
    if (pid == 0) {
        // The group goes first, since after setuid the process may no longer change it. 99 tells a
        // failed switch from a failed check, which gives 1.
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
        HwMachine& m = machine();
        m.port_out(32, 0xCF8, 0x80FEFF04);
        int code = exit_code([&] { m.port_out(8, 0xCFC, 7); });
        bool said = h->output().find("\nPCI fe:1f.7 Offset 04h nicht geschrieben: keine root-Rechte\n") != std::string::npos;
        // A failed EXPECT in the child would not reach the parent, so the verdict travels as the
        // exit status. _exit also skips the child's TearDown, which would delete the folder under
        // the parent.
        _exit(code == 42 && said ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(static_cast<uint8_t>(read_file(config_path())[4]), 4);
}

TEST_F(FakeSysfs, MsrFailuresSayWhyAndNameTheCpu) {
    const struct {
        const char* device;  // what cpu/0/msr is: nullptr none, "" an empty file, else a link target
        const char* online;  // the CPUs online, nullptr: not known
        int cpu;
        const char* cmd;
        int code;
        const char* said;
    } cases[] = {
        {nullptr, "0-3", 0, "SHOW", 40, "MSR 0000001Bh auf CPU 0 nicht lesbar: das Modul msr ist nicht geladen (modprobe msr)"},
        {nullptr, nullptr, 2, "SHOW", 40, "MSR 0000001Bh auf CPU 2 nicht lesbar: das Modul msr ist nicht geladen (modprobe msr)"},
        {"", nullptr, 3, "SHOW", 40, "MSR 0000001Bh auf CPU 3 nicht lesbar: CPU 3 hat kein "},
        {"", "0-1", 3, "SHOW", 40, "MSR 0000001Bh auf CPU 3 nicht lesbar: CPU 3 ist nicht online (online: 0-1)"},
        {"", nullptr, 0, "SHOW", 5, "MSR 0000001Bh auf CPU 0 nicht lesbar: das MSR gibt es auf diesem Prozessor nicht"},
        {"/dev/full", nullptr, 0, "1B:1=09", 42, "MSR 0000001Bh auf CPU 0 nicht geschrieben: Fehler 28 ("},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(opt.dev);
        std::filesystem::remove_all(root + "/devices");
        const std::string dev = opt.dev + "/cpu/0/msr";
        if (c.device && *c.device) link_device(dev, c.device);
        else if (c.device) {
            std::filesystem::create_directories(opt.dev + "/cpu/0");
            std::ofstream{dev};
        }
        if (c.online) {
            std::filesystem::create_directories(root + "/devices/system/cpu");
            std::ofstream(root + "/devices/system/cpu/online") << c.online << "\n";
        }
        hw.reset();
        cpus = {c.cpu};
        EXPECT_EQ(run("MODE RDMSR\nINDEX 1B:1 ; APIC base\nBIT 3 ;0/1 global enable\n", c.cmd), c.code) << c.said;
        EXPECT_NE(h->output().find(std::string("\n") + c.said), std::string::npos) << c.said << "\n" << h->output();
    }
}

namespace {

// A mem file of our own that reaches FED00FFFh, sparse, and an iomem
// without RAM there.
struct FakeMem : FakeSysfs {
    static constexpr const char* kHpet = "MODE MEM\nBASEADR FED00000\nINDEX32 10 ; configuration\nBIT 31-00 ; all\n";
    void SetUp() override {
        // The base goes first: it makes root and the fresh opt that the lines below build on.
        FakeSysfs::SetUp();
        opt.proc = root + "/proc";
        std::filesystem::create_directories(opt.proc);
        std::filesystem::create_directories(opt.dev);
        std::ofstream(opt.proc + "/iomem") << "00100000-bfffffff : System RAM\nfed00000-fed003ff : HPET 0\n";
        // The empty file is then stretched to FED01000h, so that the page at FED00000h is there to
        // be mapped; the hole reads as zeros.
        std::ofstream(opt.dev + "/mem");
        std::filesystem::resize_file(opt.dev + "/mem", 0xFED01000ull);
    }
};

int g_map_errno = 0;
int g_map_calls = 0;
void* refuse_map(int, uint64_t, bool) {
    ++g_map_calls;
    errno = g_map_errno;
    return MAP_FAILED;
}

}  // namespace

TEST_F(FakeMem, TheKernelForbiddingTheRangeEndsWithCode40NamingTheCause) {
    const struct {
        int err;
        const char* cause;
    } cases[] = {
        {EPERM, "der Kernel verbietet den Bereich (STRICT_DEVMEM)"},
        {EINVAL, "Fehler 22 ("},
    };
    opt.map = refuse_map;
    for (const auto& c : cases) {
        g_map_errno = c.err;
        hw.reset();
        EXPECT_EQ(run(kHpet, "SHOW"), 40) << c.cause;
        // The address is FED00000h plus index 10h, in sixteen digits. EPERM is put into words,
        // while EINVAL is given by its number.
        EXPECT_NE(h->output().find(std::string("\nKein Zugriff auf Speicher 00000000FED00010h: ") + c.cause),
                  std::string::npos)
            << h->output();
    }
}

TEST_F(FakeMem, WithoutRootRightsNothingIsMappedAndCode40SaysWhy) {
    chmod((opt.dev + "/mem").c_str(), 0600);  // as the kernel's mem looks to a user
    opt.map = refuse_map;
    g_map_calls = 0;
    pid_t pid = fork();
    if (pid == 0) {
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
        // Built after root is given up, so that the mem file is tried without root's rights.
        HwMachine& m = machine();
        MemAddr at;
        at.phys = 0xFED00010;
        const int code = exit_code([&] { m.mem_in(32, at); });
        const bool said = h->output().find("\nKein Zugriff auf Speicher 00000000FED00010h: keine root-Rechte") !=
                          std::string::npos;
        // The child counts in its own copy of g_map_calls, so the count is checked here; 0 shows
        // that the run ended before a mapping was tried.
        _exit(code == 40 && said && g_map_calls == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(FakeMem, APageIsMappedOnceForReadingAndOnceMoreForWriting) {
    // Counts the calls and then maps in earnest through map_page. The addresses FED00010h and
    // FED00014h must both arrive rounded down to the page start FED00000h.
    struct Count {
        static void* map(int fd, uint64_t off, bool write) {
            ++g_map_calls;
            EXPECT_EQ(off, 0xFED00000u);
            return map_page(fd, off, write);
        }
    };
    opt.map = Count::map;
    g_map_calls = 0;
    HwMachine& m = machine();
    MemAddr a;
    a.phys = 0xFED00010;
    EXPECT_EQ(m.mem_in(32, a), 0u);
    a.phys = 0xFED00014;
    EXPECT_EQ(m.mem_in(16, a), 0u);
    EXPECT_EQ(g_map_calls, 1);
    // So far the page is mapped for reading, so the first write needs a mapping of its own, which
    // the second write uses again.
    m.mem_out(8, a, 0x5A);
    m.mem_out(32, a, 0x12345678);
    EXPECT_EQ(g_map_calls, 2);
    // The dword is stored lowest byte first, so 78h has replaced 5Ah at FED00014h; reading it back
    // maps nothing new.
    EXPECT_EQ(m.mem_in(8, a), 0x78u);
    EXPECT_EQ(g_map_calls, 2);
}

// A page that holds System RAM beside a register: the register maps it, and
// a later register of the same page inside RAM is refused all the same.
TEST_F(FakeMem, SystemRamIsCheckedForEveryRegisterOfAPage) {
    std::ofstream(opt.proc + "/iomem") << "00000000-0009f3ff : System RAM\n0009f400-0009ffff : Reserved\n";
    std::filesystem::resize_file(opt.dev + "/mem", 0xA0000ull);
    HwMachine& m = machine();
    MemAddr a;
    a.phys = 0x9FFC0;
    EXPECT_EQ(m.mem_in(32, a), 0u);
    a.phys = 0x9F000;
    EXPECT_EQ(exit_code([&] { m.mem_in(32, a); }), 40);
    EXPECT_EQ(exit_code([&] { m.mem_out(32, a, 0x12345678); }), 40);
    EXPECT_NE(h->output().find("die Adresse liegt im Arbeitsspeicher"), std::string::npos);
}

namespace {
std::vector<std::string> g_logged;
void keep_line(const std::string& line) { g_logged.push_back(line); }
}  // namespace

TEST_F(FakeSysfs, EveryWriteIsLoggedWithWhoFileRegisterOldAndNewValue) {
    add_function(256);
    g_logged.clear();
    opt.log = keep_line;
    opt.note_writes = true;
    EXPECT_EQ(run(std::string(kPci) + "INDEX 04 ; command\nBIT 7-0 ; low byte\n", "04=07"), -1);
    ASSERT_EQ(g_logged.size(), 1u);
    const std::string& l = g_logged[0];
    EXPECT_EQ(l.rfind("uid=" + std::to_string(getuid()) + " ", 0), 0u) << l;
    EXPECT_NE(l.find(" file="), std::string::npos) << l;
    EXPECT_NE(l.find("mode=INDEX32"), std::string::npos) << l;
    EXPECT_NE(l.find(" pci=fe:1f.7 offset=004 width=8 old=04 new=07"), std::string::npos) << l;
    // a run that writes nothing logs nothing; stand-in folders are not the real machine
    g_logged.clear();
    EXPECT_EQ(run(std::string(kPci) + "INDEX 04 ; command\nBIT 7-0 ; low byte\n", "SHOW"), -1);
    EXPECT_TRUE(g_logged.empty());
    setenv("REGMILL_SYSFS", root.c_str(), 1);
    EXPECT_FALSE(hw_options().note_writes);
    unsetenv("REGMILL_SYSFS");
    EXPECT_TRUE(hw_options().note_writes || std::getenv("REGMILL_DEV") || std::getenv("REGMILL_PROC"));
}
