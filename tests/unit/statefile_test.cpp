/*
 * Checks that a simulated machine's registers survive being written as text and read back, in
 * memory and through a state file on disk. A test loads a random or fixed TOML machine, changes it
 * through port, MSR and CR0 writes, and compares it with a second machine that read the saved
 * state. In memory the path is state_text, then parse_state; on disk it is load, load_state,
 * writes, finish, and the next load_state on that file comes after finish. The remaining tests
 * cover refused text, unusable files, file mode and links, and two runs sharing one file.
 */
#include "harness.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/sim/statefile.h"

namespace {

std::string hex(uint64_t v) {
    char b[24];
    std::snprintf(b, sizeof b, "%llX", static_cast<unsigned long long>(v));
    return b;
}

// A machine file drawn from rng: up to 20 register files (numbers from 10 on
// are where decimal and hexadecimal part), ports, MSRs (some above the
// largest TOML integer) and PCI devices with raw configuration files.
std::string generate_machine(std::mt19937& rng) {
    std::string t = "[cpu]\ngeneration = 586\ncr0 = " + std::to_string(rng() & 0xFFFFFFFEu) + "\n";
    t += "[kbc]\noutput_port = " + std::to_string(rng() % 256) + "\n[ports]\n";
    // Each i has its own block of 16 ports, 0x310 to 0x34F overall, so no key occurs twice in the
    // table, which TOML forbids.
    for (unsigned i = rng() % 5; i > 0; --i) t += "\"" + hex(0x300 + 16 * i + rng() % 16) + "\" = " + std::to_string(rng()) + "\n";
    t += "[msr]\n";
    for (unsigned i = rng() % 4; i > 0; --i) {
        const uint64_t v = (uint64_t{rng()} << 32) | rng();
        // The low hex digit of the key is i, which keeps the keys distinct. The value is a quoted
        // hex string because TOML integers are signed and v may have bit 63 set.
        t += "\"" + hex((rng() & ~0xFu) | i) + "\" = \"" + hex(v) + "\"\n";
    }
    const unsigned chips = rng() % 21;
    for (unsigned c = 0; c < chips; ++c) {
        // Port pairs run from 0x100/0x101 for chip 0 to 0x128/0x129 for chip 20, so no two chips
        // share a port.
        t += "[[indexed]]\nindex_port = " + std::to_string(0x100 + 2 * c) + "\ndata_port = " + std::to_string(0x101 + 2 * c);
        t += "\nwidth = " + std::to_string(8 << (rng() % 3)) + "\nregisters = {";
        for (unsigned r = rng() % 4; r > 0; --r) t += " \"" + hex(0x40 * r + rng() % 0x40) + "\" = " + std::to_string(rng() % 256) + ",";
        // A TOML 1.0 inline table may not end in a comma. With no registers the last character is
        // the brace, and nothing is removed.
        if (t.back() == ',') t.pop_back();
        t += " }\n";
    }
    for (unsigned d = rng() % 4; d > 0; --d) {
        std::string raw(256, '\0');
        for (char& b : raw) b = static_cast<char>(rng());
        // These names repeat on the next call, so a machine has to be loaded before another one is
        // generated.
        write_file("dev" + std::to_string(d) + ".bin", raw);
        // The bus number is d, so addresses differ whatever device and function are drawn.
        t += "[[pci]]\naddress = \"" + std::to_string(d) + ":" + hex(rng() % 32) + "." + std::to_string(rng() % 8) + "\"\n";
        t += "config = \"dev" + std::to_string(d) + ".bin\"\n";
    }
    return t;
}

// A run's writes: every kind of register the state file keeps.
void run_writes(SimMachine& m, std::mt19937& rng) {
    for (int i = 0; i < 40; ++i) {
        switch (rng() % 6) {
            case 0:
                if (!m.indexed.empty()) {
                    const SimIndexed& f = m.indexed[rng() % m.indexed.size()];
                    // The index write selects the register that the following data write changes,
                    // so the two must stay in this order and use the same chip.
                    m.port_out(f.width, f.index_port, rng());
                    m.port_out(f.width, f.data_port, rng());
                }
                break;
            case 1: m.wrmsr(0, rng(), (uint64_t{rng()} << 32) | rng()); break;
            // Ports 0x200 to 0x2FF lie between the chips' ports and the generated [ports] entries;
            // even a 32-bit write at 0x2FF ends at 0x302, below 0x310.
            case 2: m.port_out(rng() % 2 ? 8 : 32, static_cast<uint16_t>(0x200 + rng() % 0x100), rng()); break;
            case 3: m.port_out(8, 0x92, rng()); break;
            case 4: m.write_cr0(rng() & 0xFFFFFFFEu); break;
            default:
                if (!m.pci.empty()) {
                    const SimPci& d = m.pci[rng() % m.pci.size()];
                    // PCI configuration address: bit 31 enables the access, then bus, device,
                    // function and a register offset aligned to four bytes. Bus 2, device 5,
                    // function 1, offset 0x40 gives 0x80022940.
                    m.port_out(32, 0xCF8, 0x80000000u | (uint32_t(d.at.bus) << 16) | (uint32_t(d.at.dev) << 11) | (uint32_t(d.at.fn) << 8) | (rng() & 0xFC));
                    m.port_out(32, 0xCFC, rng());
                }
        }
    }
    // Command 0xD1 makes the keyboard controller take the next byte at port 0x60 as its output
    // port. It stands outside the random choice so that every run changes that register.
    m.port_out(8, 0x64, 0xD1);
    m.port_out(8, 0x60, rng());
}

// List sizes are asserted before the loops, since b is indexed by a's count.
void expect_same_state(const SimMachine& a, const SimMachine& b) {
    EXPECT_EQ(a.cr0, b.cr0);
    EXPECT_EQ(a.kbc_output_port, b.kbc_output_port);
    EXPECT_EQ(a.port92, b.port92);
    EXPECT_EQ(a.ports, b.ports);
    EXPECT_EQ(a.msrs, b.msrs);
    ASSERT_EQ(a.indexed.size(), b.indexed.size());
    for (std::size_t i = 0; i < a.indexed.size(); ++i) EXPECT_EQ(a.indexed[i].regs, b.indexed[i].regs) << "chip " << i;
    ASSERT_EQ(a.pci.size(), b.pci.size());
    for (std::size_t i = 0; i < a.pci.size(); ++i) EXPECT_EQ(a.pci[i].config, b.pci[i].config) << pci_name(a.pci[i]);
}

// A folder of its own for tests that look at every file beside the state.
std::string fresh_dir(const std::string& name) {
    const std::string dir = temp_dir() + "/" + name;
    // If the folder already exists, mkdir leaves it and its contents alone, so tests that need the
    // state file absent remove it first.
    mkdir(dir.c_str(), 0777);
    return dir;
}

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (struct dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
    // readdir gives no fixed order; sorting lets callers compare with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

// The first chip names no ports and answers at 0x22/0x23, which the tests below rely on. Register
// keys are hexadecimal, so "50" is regs[0x50].
const char kTwoChips[] = R"(
[cpu]
generation = 586
[[indexed]]
registers = { "50" = 0x12 }
[[indexed]]
index_port = 0x2E
data_port = 0x2F
[[pci]]
address = "00:00.0"
config = "dev1.bin"
)";

std::string two_chips_machine() {
    write_file("dev1.bin", std::string(256, '\x11'));
    return write_file("two.toml", kTwoChips);
}

}  // namespace

TEST(StateFile, GeneratedMachinesReadBackWhatTheyWrite) {
    std::mt19937 rng(13);
    int many_chips = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string path = write_file("gen.toml", generate_machine(rng));
        SimMachine a, b;
        MachineError err;
        ASSERT_TRUE(a.load(path, err)) << err.message;
        run_writes(a, rng);
        many_chips += a.indexed.size() > 10;
        const std::string text = state_text(a);
        // b starts from the same machine file without a's writes, so whatever matches a's changes
        // must have come through the text.
        ASSERT_TRUE(b.load(path, err)) << err.message;
        ASSERT_TRUE(parse_state(text, "state", b, err)) << err.message << "\n" << text;
        expect_same_state(a, b);
        EXPECT_EQ(state_text(b), text);
    }
    // Chip counts run from 0 to 20, so about 143 of 300 machines should have more than ten. The
    // bound proves that two-digit chip numbers were really exercised.
    EXPECT_GT(many_chips, 50);
}

TEST(StateFile, StateFileOnDiskCarriesEveryChipToTheNextRun) {
    std::mt19937 rng(7);
    const std::string state = fresh_dir("disk") + "/state";
    for (int i = 0; i < 20; ++i) {
        const std::string path = write_file("gen.toml", generate_machine(rng));
        // The previous round's state belongs to a different machine. A missing file is accepted by
        // load_state and means a first run.
        std::remove(state.c_str());
        SimMachine a, b;
        MachineError err;
        std::string why;
        ASSERT_TRUE(a.load(path, err) && a.load_state(state, err)) << err.message;
        run_writes(a, rng);
        // finish must come before b's load_state, which waits while another run has the file.
        ASSERT_TRUE(a.finish(why)) << why;
        ASSERT_TRUE(b.load(path, err) && b.load_state(state, err)) << err.message;
        expect_same_state(a, b);
        ASSERT_TRUE(b.finish(why)) << why;
        EXPECT_EQ(read_file(state), state_text(a));
    }
}

TEST(StateFile, LinesItDoesNotWriteAreRefusedWithTheirLine) {
    // A configuration space of 256 bytes takes 512 hex digits; 510 digits are one byte short.
    const std::string bytes(512, 'A'), short_bytes(510, 'A');
    struct Case { std::string text; int line; };
    const Case cases[] = {
        {"cr0 00000010", 1},                        // cut short: no line end
        {"# state\ncr0 00000010\nkbc D", 3},
        {"cr0 0000001\n", 1},                       // a digit missing
        {"port 0080 000055\n", 1},
        {"cr0 00000010 x\n", 1},                    // trailing junk
        {"kbc DD \n", 1},
        {"port  0080 00000055\n", 1},
        {"msr 0000001B 00000000FEE00900\r\n", 1},
        {"reg 0 00000050 0000001G\n", 1},
        {"reg 2 00000050 00000012\n", 1},           // the machine has two chips
        {"reg 0 00000050\n", 1},
        {"pci 00:01.0 " + bytes + "\n", 1},         // no such device
        {"pci 00:00.0 " + short_bytes + "\n", 1},
        {"cr0 00000010\nvoltage 5\n", 2},
    };
    const std::string machine = two_chips_machine();
    for (const Case& c : cases) {
        // A new machine for each case keeps anything applied before the bad line out of the next
        // case.
        SimMachine m;
        MachineError err;
        ASSERT_TRUE(m.load(machine, err)) << err.message;
        EXPECT_FALSE(parse_state(c.text, "state", m, err)) << c.text;
        EXPECT_EQ(err.code, 41);
        // \x81 is the u-umlaut in DOS code pages 437 and 850. The escape ends at the next letter
        // only because l and r are not hex digits.
        EXPECT_EQ(err.message, "state:" + std::to_string(c.line) + ": ung\x81ltiger Wert f\x81r Zustand") << c.text;
    }
    SimMachine m;
    MachineError err;
    ASSERT_TRUE(m.load(machine, err));
    // Comments, blank lines and absent registers are accepted. The machine file fills the device
    // with 0x11, so 0xAA in the last byte shows that the whole pci line was applied.
    EXPECT_TRUE(parse_state("# state\n\nreg 1 000000C3 00000005\npci 00:00.0 " + bytes + "\n", "state", m, err));
    EXPECT_EQ(m.indexed[1].regs[0xC3], 5u);
    EXPECT_EQ(m.pci[0].config[255], 0xAA);
}

TEST(StateFile, UnusableStateFilesAreLeftAlone) {
    const std::string dir = fresh_dir("unusable");
    const std::string machine = two_chips_machine();
    const std::string fifo = dir + "/fifo", junk = dir + "/junk", sub = dir + "/sub";
    // Opening a FIFO for reading normally blocks until a writer appears, and /dev/zero never ends,
    // so a loader that simply read them would hang here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    const std::string junk_text = "cr0 00000010\nkbc DD trailing\n";
    std::ofstream(junk) << junk_text;
    struct Case { std::string path, message; };
    const Case cases[] = {
        {sub, sub + ": Datei nicht lesbar (keine normale Datei)"},
        {fifo, fifo + ": Datei nicht lesbar (keine normale Datei)"},
        {"/dev/zero", "/dev/zero: Datei nicht lesbar (keine normale Datei)"},
        {junk, junk + ":2: ung\x81ltiger Wert f\x81r Zustand"},
        {dir + "/no/such/folder/state", "Zustandsdatei " + dir + "/no/such/folder/state nicht schreibbar"},
    };
    for (const Case& c : cases) {
        MachineError err;
        // A missing file alone is no error, but a missing folder is already refused at opening,
        // before any run could lose its writes.
        EXPECT_FALSE(open_sim_machine(machine, "", c.path, err)) << c.path;
        EXPECT_EQ(err.code, 41);
        EXPECT_EQ(err.message, c.message);
    }
    EXPECT_EQ(read_file(junk), junk_text);
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"fifo", "junk", "sub"}));
}

TEST(StateFile, StateFileWithoutReadPermissionIsNotOverwritten) {
    // run as an ordinary user: root reads a file of mode 000
    char tmpl[] = "/tmp/regmill-perm-XXXXXX";
    // mkdtemp fills in the name in place, hence the writable array. It creates the folder with
    // mode 0700, so the chmod below is needed to let the child's user in.
    const std::string dir = mkdtemp(tmpl);
    chmod(dir.c_str(), 0777);
    const std::string machine = dir + "/m.toml", state = dir + "/state";
    std::ofstream(machine) << "[cpu]\ngeneration = 586\n";
    std::ofstream(state) << "cr0 00000011\n";
    chmod(machine.c_str(), 0644);
    chmod(state.c_str(), 0);
    pid_t child = fork();
    if (child == 0) {
        // The group is changed first because setgid would fail once root is given up. Exit code 2
        // means the switch failed, 1 a wrong result and 0 success.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        MachineError err;
        auto m = open_sim_machine(machine, "", state, err);
        // _exit skips the exit handlers and buffered output the child inherited from the test
        // process.
        _exit(!m && err.code == 41 && err.message == state + ": Datei nicht lesbar" ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    struct stat st;
    ASSERT_EQ(stat(state.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0u);
    EXPECT_EQ(read_file(state), "cr0 00000011\n");
    std::remove(state.c_str());
    std::remove(machine.c_str());
    rmdir(dir.c_str());
}

TEST(StateFile, SaveReplacesTheFileKeepingItsModeAndFollowsNoLink) {
    const std::string dir = fresh_dir("save");
    const std::string machine = two_chips_machine();
    const std::string state = dir + "/state", victim = dir + "/victim";
    std::ofstream(state) << "kbc 5A\n";
    chmod(state.c_str(), 0640);
    std::ofstream(victim) << "keep me\n";
    // the temporary name of former versions, taken by a link
    ASSERT_EQ(symlink(victim.c_str(), (state + ".tmp").c_str()), 0);
    SimMachine m;
    MachineError err;
    std::string why;
    ASSERT_TRUE(m.load(machine, err) && m.load_state(state, err)) << err.message;
    EXPECT_EQ(m.kbc_output_port, 0x5A);
    m.port_out(8, 0x22, 0x50);
    m.port_out(8, 0x23, 0x77);
    ASSERT_TRUE(m.finish(why)) << why;
    struct stat st;
    ASSERT_EQ(stat(state.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(read_file(state), state_text(m));
    EXPECT_EQ(read_file(victim), "keep me\n");
    // The planted link is still there and the save has left no extra file behind.
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"state", "state.tmp", "victim"}));
}

TEST(StateFile, RunsOnOneFileTakeTurns) {
    const std::string machine = two_chips_machine();
    const std::string state = fresh_dir("turns") + "/state";
    std::remove(state.c_str());
    std::atomic<bool> first_loaded{false};
    std::thread first([&] {
        SimMachine m;
        MachineError err;
        std::string why;
        const bool loaded = m.load(machine, err) && m.load_state(state, err);
        // Set before the assertion, so the main thread's wait ends even if loading failed.
        first_loaded = true;
        ASSERT_TRUE(loaded) << err.message;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        m.port_out(8, 0x22, 0x50);
        m.port_out(8, 0x23, 0xA1);
        ASSERT_TRUE(m.finish(why)) << why;
    });
    while (!first_loaded) std::this_thread::yield();
    SimMachine m;
    MachineError err;
    std::string why;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(m.load(machine, err) && m.load_state(state, err)) << err.message;
    // The first run keeps the file for at least 200 ms after loading; asking for only 100 ms
    // leaves room for a late start of the clock.
    EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    first.join();
    EXPECT_EQ(m.indexed[0].regs[0x50], 0xA1u);  // the first run's write is seen, not lost
    // This run changes the other chip, so the last load can show that both runs' writes were kept.
    m.port_out(8, 0x2E, 0x10);
    m.port_out(8, 0x2F, 0xB2);
    ASSERT_TRUE(m.finish(why)) << why;
    SimMachine last;
    ASSERT_TRUE(last.load(machine, err) && last.load_state(state, err)) << err.message;
    EXPECT_EQ(last.indexed[0].regs[0x50], 0xA1u);
    EXPECT_EQ(last.indexed[1].regs[0x10], 0xB2u);
}
