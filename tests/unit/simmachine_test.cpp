/*
 * Checks the simulated machine that a TOML description sets up: which descriptions load, what its
 * ports, MSRs, PCI functions and memory regions answer, and what it writes to its trace and state
 * files. Refused input is tested through load_error or open_sim_machine and must give code 41 with
 * a message that names the culprit. Behaviour is tested through a Harness, which builds a machine
 * from the text it is given and makes it the one mach() returns; where two are alive, that is the
 * later one. Tests that need a second run open the machine with open_sim_machine, call finish to
 * save its state, and let it go before they open it again. The helper files lie in the test's
 * temporary folder, and PCI configurations are named relative to it.
 */
#include "harness.h"

#include <sys/stat.h>
#include <unistd.h>

#include "fatal/fatal.h"

namespace {

// Writes each text under the same name, so the expected messages can begin with bad.toml whatever
// the case. A description that loads after all fails the test here and prints its text; the error
// returned is then of no use.
MachineError load_error(const std::string& toml) {
    SimMachine m;
    MachineError err;
    std::string path = write_file("bad.toml", toml);
    EXPECT_FALSE(m.load(path, err)) << toml;
    return err;
}

}  // namespace

TEST(SimMachine, UnusableFilesNameTheirLine) {
    // where is the line number as it stands between the file name and the message. It is matched
    // together with bad.toml, so a number further on in the text cannot satisfy it.
    struct Case { const char* toml; const char* where; const char* what; };
    const Case cases[] = {
        {"[cpu]\ngeneration = 486\nspeed = 33\n", ":3: ", "unbekannter Schl\x81ssel cpu.speed"},
        {"[cpu]\ngeneration = 487\n", ":2: ", "ung\x81ltiger Wert f\x81r cpu.generation"},
        {"[cpu]\ngeneration = 4e86\n", ":2: ", "ung\x81ltiger Wert f\x81r cpu.generation"},  // a float, never converted
        {"\n[[indexed]]\nwidth = 12\n", ":3: ", "indexed.width"},
        {"[ports]\n\"XY\" = 1\n", ":2: ", "ports \"XY\""},
        {"[kbc]\nstuck = 1\n", ":2: ", "kbc.stuck"},
        {"[[pci]]\naddress = \"00:00.0\"\nconfig = \"missing.lspci\"\n", ":3: ", "missing.lspci nicht lesbar"},
        {"[cpu\n", ":1: ", ""},
        {"[disk]\n", ":1: ", "unbekannter Schl\x81ssel disk"},
        // a misspelt key names the one meant, with its table
        {"[[indexed]]\nindex_prot = 0x22\n", ":2: ", "unbekannter Schl\x81ssel indexed.index_prot (gemeint: indexed.index_port?)"},
        {"[[memroy]]\nbase = 0\n", ":1: ", "unbekannter Schl\x81ssel memroy (gemeint: memory?)"},
        // the type is looked at before any conversion
        {"[cpu]\ncr0 = 4e86\n", ":2: ", "cpu.cr0"},
        {"[cpu]\ngeneration = 486.0\n", ":2: ", "cpu.generation"},
        {"[msr]\n\"1B\" = -1.5\n", ":2: ", "msr.1B"},
        {"[[indexed]]\nread_only = [0x50]\n", ":2: ", "indexed.read_only"},
        {"[[indexed]]\nunlock = { register = 0xC3 }\n", ":2: ", "indexed.unlock.register"},
        {"[[indexed]]\nentry_key = [135.0]\n", ":2: ", "indexed.entry_key"},
        // per-CPU MSRs: a CPU the machine has, a number as its key
        {"[cpu]\ncount = 0\n", ":2: ", "cpu.count"},
        {"[cpu]\ncount = 4\n[msr_cpu.4]\n\"3A\" = 1\n", ":3: ", "[msr_cpu.4]: CPU 4 gibt es nicht (cpu.count = 4)"},
        {"[msr_cpu.1]\n\"3A\" = 1\n", ":1: ", "CPU 1 gibt es nicht (cpu.count = 1)"},
        {"[msr_cpu.x1]\n\"3A\" = 1\n", ":1: ", "msr_cpu.x1"},
        {"[msr_cpu]\n\"1\" = 5\n", ":2: ", "msr_cpu.1"},
        {"[cpu]\ncount = 2\n[msr_cpu.1]\n\"3A\" = 1.5\n", ":4: ", "msr_cpu.1.3A"},
        // protection enabled outside a virtual-8086 monitor
        {"[cpu]\ncr0 = 0x11\ngeneration = 486\n", ":2: ", "cpu.cr0 (PE-Bit gesetzt bei virtual = false)"},
        {"[cpu]\nvirtual = false\ncr0 = 0x11\n", ":3: ", "cpu.cr0 (PE-Bit"},
        // two devices or chips where a write to one would be lost
        {"[[pci]]\naddress = \"00:00.0\"\nconfig = \"raw.bin\"\n[[pci]]\naddress = \"0:0.0\"\nconfig = \"raw.bin\"\n",
         ":4: ", "[[pci]]: Adresse 00:00.0 doppelt"},
        {"[[indexed]]\n[[indexed]]\n", ":2: ", "[[indexed]]: Port 0022 doppelt belegt"},
        {"[[indexed]]\n[[indexed]]\nindex_port = 0x2E\ndata_port = 0x22\n", ":2: ", "Port 0022 doppelt belegt"},
        {"[[indexed]]\nindex_port = 0x2E\ndata_port = 0x2F\n\n[[indexed]]\nindex_port = 0x2F\ndata_port = 0x30\n",
         ":5: ", "Port 002F doppelt belegt"},
        {"[[indexed]]\nindex_port = 0x2E\ndata_port = 0x2E\n", ":1: ", "Port 002E doppelt belegt"},
        // configuration files that are not bounded regular files
        {"[[pci]]\naddress = \"00:00.0\"\nconfig = \".\"\n", ":3: ", "Datei . nicht lesbar (keine normale Datei)"},
        // configuration files outside the machine file's folder
        {"[[pci]]\naddress = \"00:00.0\"\nconfig = \"/dev/zero\"\n", ":3: ",
         "pci.config /dev/zero nicht im Ordner der Maschinendatei (relativ, ohne ..)"},
        {"[[pci]]\naddress = \"00:00.0\"\nconfig = \"../raw.bin\"\n", ":3: ", "pci.config ../raw.bin nicht im Ordner"},
        {"[[pci]]\naddress = \"00:00.0\"\nconfig = \"sub/../../raw.bin\"\n", ":3: ", "pci.config sub/../../raw.bin nicht im"},
        {"[[pci]]\naddress = \"00:00.0\"\nconfig = \"..\"\n", ":3: ", "pci.config .. nicht im Ordner"},
        {"[[pci]]\naddress = \"00:00.0\"\nconfig = \"fifo\"\n", ":3: ", "Datei fifo nicht lesbar (keine normale Datei)"},
        {"[[pci]]\naddress = \"00:00.0\"\nconfig = \"huge.bin\"\n", ":3: ", "Datei huge.bin zu gro\xE1 (mehr als 16 MB)"},
        {"[[memory]]\nsize = 0x10\n", ":1: ", "memory (base, size)"},
        {"[[memory]]\nbase = \"FFFFFFFFFFFFFFF0\"\nsize = 0x20\n", ":1: ", "memory (base, size)"},
        {"[[memory]]\nbase = \"FED0000G\"\nsize = 0x20\n", ":2: ", "memory.base"},
        {"[[memory]]\nbase = 0\nsize = 0\n", ":3: ", "memory.size"},
        {"[[memory]]\nbase = 0\nsize = 16\nwidth = 24\n", ":4: ", "memory.width"},
        {"[[memory]]\nbase = 0\nsize = 16\nregisters = { \"2\" = 1 }\n", ":4: ", "memory.registers \"2\""},
        {"[[memory]]\nbase = 0\nsize = 16\nregisters = { \"10\" = 1 }\n", ":4: ", "memory.registers \"10\""},
        {"[[memory]]\nbase = 0\nsize = 16\nwidth = 8\nregisters = { \"0\" = 0x100 }\n", ":5: ", "memory.registers"},
        {"[[memory]]\nbase = 0\nsize = 16\nread_only = [\"1\"]\n", ":4: ", "memory.read_only \"1\""},
        {"[[memory]]\nbase = 0\nsize = 16\nspeed = 1\n", ":4: ", "unbekannter Schl\x81ssel memory.speed"},
        {"[[memory]]\nbase = 0\nsize = 32\nselect = \"0\"\n", ":1: ", "memory (select, data)"},
        {"[[memory]]\nbase = 0\nsize = 32\nselect = \"0\"\ndata = \"0\"\n", ":1: ", "memory (select, data)"},
        {"[[memory]]\nbase = 0\nsize = 32\nselect = \"0\"\ndata = \"20\"\n", ":5: ", "memory.data \"20\""},
        {"[[memory]]\nbase = 0\nsize = 32\nselect = \"0\"\ndata = \"10\"\nwindow = { \"100\" = 1 }\n", ":6: ", "memory.window"},
        {"[[memory]]\nbase = 0x100\nsize = 16\n[[memory]]\nbase = 0x108\nsize = 16\n", ":4: ",
         "[[memory]]: Bereich ab 0000000000000108 \x81" "berlappt einen anderen"},
    };
    // A configuration that can be read, so the case with the doubled address fails because of the
    // address and not because of a missing file.
    write_file("raw.bin", std::string(256, '\0'));
    // Opening a FIFO for reading normally blocks until somebody writes to it. The loader has to
    // refuse it without waiting, or the test would hang here.
    mkfifo((temp_dir() + "/fifo").c_str(), 0600);
    write_file("huge.bin", "");
    // The limit is 16 << 20 = 16777216 bytes and the file is one byte longer. truncate sets the
    // length without the test having to write the data.
    ASSERT_EQ(truncate((temp_dir() + "/huge.bin").c_str(), (16 << 20) + 1), 0);
    for (const Case& c : cases) {
        MachineError e = load_error(c.toml);
        EXPECT_EQ(e.code, 41);
        EXPECT_NE(e.message.find(std::string("bad.toml") + c.where), std::string::npos) << e.message;
        EXPECT_NE(e.message.find(c.what), std::string::npos) << e.message;
    }
}

// toml++ 3.3 reaches an unreachable branch when it tests some non-ASCII
// characters for white space: the parser gets them in ASCII, so strings keep
// their text and anything else is an error of its line.
TEST(SimMachine, NonAsciiKeepsStringsAndFailsElsewhereOnItsLine) {
    // Each text has its offending bytes on its second line. The one with a NUL inside is built
    // with its length, 26 bytes, since a plain literal would end at the NUL and lose the part that
    // matters.
    const std::string refused[] = {
        "[cpu]\ncr0 = 0x10\xC2\xA1\n", "[cpu]\n\xC2\xA1\n", "[cpu]\n[x\xC3\xA9]\n", "[cpu] # \"\nx\xC3\xA9 = 1\n",
        "[bios]\nmodel = \"\"\"\xC2\xA1\"\"\"\n",          // a multi-line string
        "[cpu]\ngeneration = 4\"\xC3\xA9\"\n",           // no string begins after a number
        "\n\"\"\"=  \"\t \\\xEF\xBB\xBB\"\n",              // a multi-line key
        std::string("[cpu]\ngeneration = 4\0\"\xC3\xA9\"\n", 26),
        "[cpu]\ngeneration = 66_['\xC3\xA9'\n",            // a bare value is scanned to its end
        "[a. \"\"\"'#'\n'\\\xEF\xBB\xBB\n",                // a quote after a dot and a blank
    };
    for (const std::string& toml : refused) {
        MachineError e = load_error("\n" + toml);
        EXPECT_EQ(e.code, 41);
        EXPECT_NE(e.message.find("bad.toml:3: "), std::string::npos) << e.message << " for " << toml;
    }
    // Both file names hold UTF-8 characters, one also quotes and the other a backslash. The files
    // are found only if the parsed strings give back exactly these bytes.
    write_file("dump \"\xC3\xA9\".lspci", "00: 86 80 37 12 00 00 00 00 00 00 00 00 00 00 00 00\n");
    write_file("br\xC3\xBC" "cke \\.lspci", "00: 86 80 11 71 00 00 00 00 00 00 00 00 00 00 00 00\n");
    // The first name is a basic string, where the quotes are escaped; the second is a literal
    // string, where the backslash stands for itself. The characters beyond ASCII in the comments
    // must not disturb the parser either.
    const std::string ok = "# Br\xC3\xBC" "cke \xF0\x9F\x94\x8C\n[ports] # \xC2\xA1\n\"80\" = 0x00\n"
                           "[[pci]]\naddress = \"00:00.0\"\nconfig = \"dump \\\"\xC3\xA9\\\".lspci\"\n"
                           "[[pci]]\naddress = \"00:01.0\"\nconfig = 'br\xC3\xBC" "cke \\.lspci'  # literal\n";
    SimMachine m;
    MachineError err;
    ASSERT_TRUE(m.load(write_file("ok.toml", ok), err)) << err.message;
    ASSERT_EQ(m.pci.size(), 2u);
    // Byte 2 tells the two dumps apart, 37h in one and 11h in the other, so this also shows that
    // each device got the file it names.
    EXPECT_EQ(m.pci[0].config[2], 0x37);
    EXPECT_EQ(m.pci[1].config[2], 0x11);
}

// The machine file has to meet the same conditions as the configuration files it names. Here the
// message is compared as a whole and begins with the path as it was given, with no line number,
// since no line has been read yet.
TEST(SimMachine, MachineFileMustBeABoundedRegularFile) {
    const std::string fifo = temp_dir() + "/machine-fifo", huge = write_file("huge.toml", "");
    mkfifo(fifo.c_str(), 0600);
    ASSERT_EQ(truncate(huge.c_str(), (16 << 20) + 1), 0);
    struct Case { std::string path, message; };
    const Case cases[] = {
        {temp_dir(), temp_dir() + ": Datei nicht lesbar (keine normale Datei)"},
        {fifo, fifo + ": Datei nicht lesbar (keine normale Datei)"},
        {"/dev/zero", "/dev/zero: Datei nicht lesbar (keine normale Datei)"},
        {huge, huge + ": Datei zu gro\xE1 (mehr als 16 MB)"},
        {temp_dir() + "/missing.toml", temp_dir() + "/missing.toml: Datei nicht lesbar"},
    };
    for (const Case& c : cases) {
        SimMachine m;
        MachineError err;
        EXPECT_FALSE(m.load(c.path, err)) << c.path;
        EXPECT_EQ(err.code, 41);
        EXPECT_EQ(err.message, c.message);
    }
    // The counterpart to the refused cr0 = 0x11: bit 0, the PE bit, may be set when virtual is
    // true, because code in virtual-8086 mode runs with protection enabled.
    SimMachine m;
    MachineError err;
    EXPECT_TRUE(m.load(write_file("v86.toml", "[cpu]\nvirtual = true\ncr0 = 0x11\n"), err)) << err.message;
}

// A register is reached in two steps, its number to the index port and then an access to the data
// port. 50h is listed and read-only, so the write of 99h leaves 12h in place; 51h is not listed,
// so it starts as the default 5Ah and takes the write of 77h.
TEST(SimMachine, IndexedFileWithDefaultsReadOnlyAndWidth) {
    Harness h(R"(
[[indexed]]
index_port = 0x22
data_port = 0x23
default = 0x5A
registers = { "50" = 0x12 }
read_only = ["50"]
[[indexed]]
index_port = 0x0CF8
data_port = 0x0CFC
width = 16
registers = { "10" = 0xBEEF }
)");
    Machine& m = mach();
    m.port_out(8, 0x22, 0x50);
    EXPECT_EQ(m.port_in(8, 0x23), 0x12u);
    m.port_out(8, 0x23, 0x99);  // read-only: dropped
    EXPECT_EQ(m.port_in(8, 0x23), 0x12u);
    m.port_out(8, 0x22, 0x51);
    EXPECT_EQ(m.port_in(8, 0x23), 0x5Au);
    m.port_out(8, 0x23, 0x77);
    EXPECT_EQ(m.port_in(8, 0x23), 0x77u);
    m.port_out(16, 0xCF8, 0x10);
    EXPECT_EQ(m.port_in(16, 0xCFC), 0xBEEFu);
    // An access narrower than the register gets its low part: of 0xBEEF a byte read returns 0xEF.
    EXPECT_EQ(m.port_in(8, 0xCFC), 0xEFu);
    EXPECT_EQ(m.port_in(8, 0x80), 0xFFu);  // an unclaimed port reads the default
    EXPECT_EQ(m.port_in(16, 0x80), 0xFFFFu);
}

// The keys are sent to the index port, the same port that selects a register. While the file is
// locked, selecting 20h does not open it: reads give all ones and writes are lost, which the 42h
// read after the unlocking proves for the 11h written before it.
TEST(SimMachine, EntryAndExitKeysLockTheFile) {
    Harness h(R"(
[[indexed]]
index_port = 0x3F0
data_port = 0x3F1
registers = { "20" = 0x42 }
entry_key = [0x87, 0x87]
exit_key = [0xAA]
)");
    Machine& m = mach();
    m.port_out(8, 0x3F0, 0x20);
    EXPECT_EQ(m.port_in(8, 0x3F1), 0xFFu);  // locked: all ones
    m.port_out(8, 0x3F1, 0x11);             // dropped
    // The entry key is a sequence of two bytes, so both have to be sent. The register is selected
    // again afterwards, because the index port has meanwhile been used for the key.
    m.port_out(8, 0x3F0, 0x87);
    m.port_out(8, 0x3F0, 0x87);
    m.port_out(8, 0x3F0, 0x20);
    EXPECT_EQ(m.port_in(8, 0x3F1), 0x42u);
    m.port_out(8, 0x3F1, 0x43);
    EXPECT_EQ(m.port_in(8, 0x3F1), 0x43u);
    m.port_out(8, 0x3F0, 0xAA);
    m.port_out(8, 0x3F0, 0x20);
    EXPECT_EQ(m.port_in(8, 0x3F1), 0xFFu);
    // Looks into the register file directly, since the port shows only FFh once the file is
    // locked. The 43h is still there: locking hides the contents and does not reset them.
    EXPECT_EQ(h.sim->indexed[0].regs[0x20], 0x43u);
}

TEST(SimMachine, UnlockRegisterOpensTheFileWhileItHoldsTheValue) {
    Harness h(R"(
[[indexed]]
index_port = 0x22
data_port = 0x23
registers = { "50" = 0x12, "C3" = 0x00 }
unlock = { register = "C3", mask = 0xF0, value = 0x10 }
)");
    Machine& m = mach();
    m.port_out(8, 0x22, 0x50);
    EXPECT_EQ(m.port_in(8, 0x23), 0xFFu);
    m.port_out(8, 0x22, 0xC3);
    EXPECT_EQ(m.port_in(8, 0x23), 0x00u);  // the unlock register itself stays reachable
    // The file is open while the register and the mask give the value: 0x1F & 0xF0 = 0x10, so the
    // low four bits do not matter. The 00h written later gives 0 and closes it again.
    m.port_out(8, 0x23, 0x1F);
    m.port_out(8, 0x22, 0x50);
    EXPECT_EQ(m.port_in(8, 0x23), 0x12u);
    m.port_out(8, 0x22, 0xC3);
    m.port_out(8, 0x23, 0x00);
    m.port_out(8, 0x22, 0x50);
    m.port_out(8, 0x23, 0x99);  // locked again: dropped
    // Read from the register file itself, because through the locked port a dropped write and a
    // stored one would look the same.
    EXPECT_EQ(h.sim->indexed[0].regs[0x50], 0x12u);
}

TEST(SimMachine, PciConfigurationByByteLanesAndAbsentDevices) {
    write_file("bridge.lspci",
               "00:00.0 Host bridge: Example\n"
               "00: 86 80 37 12 06 00 00 22 02 00 00 06 00 00 00 00\n"
               "10: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n");
    std::string raw(64, '\0');
    // Configuration bytes are little-endian: 22h followed by 11h is read as the word 0x1122.
    raw[0] = '\x22';
    raw[1] = '\x11';
    write_file("raw.bin", raw);
    Harness h(R"(
[[pci]]
address = "00:00.0"
config = "bridge.lspci"
[[pci]]
address = "00:07.1"
config = "raw.bin"
)");
    Machine& m = mach();
    // The address written to CF8h has the enable bit at 31, the bus from bit 16, the device from
    // bit 11, the function from bit 8 and the register offset below. The bytes 86 80 37 12 read as
    // 0x12378086, and CFDh and CFEh reach into that doubleword at byte 1 and byte 2.
    m.port_out(32, 0xCF8, 0x80000000);
    EXPECT_EQ(m.port_in(32, 0xCFC), 0x12378086u);
    EXPECT_EQ(m.port_in(8, 0xCFD), 0x80u);
    EXPECT_EQ(m.port_in(16, 0xCFE), 0x1237u);
    m.port_out(32, 0xCF8, 0x80000004);
    // Port CFDh is byte 1 of the selected doubleword. Bytes 04h to 07h of the dump are 06 00 00
    // 22, that is 0x22000006; changing the second one to ABh gives 0x2200AB06 and must leave its
    // neighbours alone.
    m.port_out(8, 0xCFD, 0xAB);
    EXPECT_EQ(m.port_in(32, 0xCFC), 0x2200AB06u);
    // Device 7 gives 7 << 11 = 0x3800 and function 1 adds 0x100, hence 0x3900.
    m.port_out(32, 0xCF8, 0x80003900);  // 00:07.1
    EXPECT_EQ(m.port_in(16, 0xCFC), 0x1122u);
    m.port_out(32, 0xCF8, 0x80000800);  // 00:01.0: no such device
    EXPECT_EQ(m.port_in(32, 0xCFC), 0xFFFFFFFFu);
    m.port_out(32, 0xCFC, 0);  // nothing to write to
    m.port_out(32, 0xCF8, 0x00000000);  // the enable bit is clear
    EXPECT_EQ(m.port_in(32, 0xCFC), 0xFFFFFFFFu);
    EXPECT_EQ(m.port_in(32, 0xCF8), 0u);
}

// With an address the dump serves only that function; with a star each heading in it becomes a
// device. The headings may carry a domain, as in 0000:00:1f.3, which is the same function as
// 00:1f.3.
TEST(SimMachine, ADumpOfSeveralFunctionsGivesTheOneAtItsAddressOrEveryOne) {
    write_file("pc.lspci",
               "00:00.0 Host bridge: Example\n"
               "00: 86 80 37 12 06 00 00 22 02 00 00 06 00 00 00 00\n"
               "\n"
               "0000:00:1f.3 Audio device: Example\n"
               "00: 86 80 c8 a0 06 04 10 00 10 00 03 04 10 00 00 00\n"
               "10: 04 00 20 fe 00 00 00 00 00 00 00 00 00 00 00 00\n"
               "\n"
               "0001:00:00.0 Bridge in another domain\n"
               "00: 11 11 22 22 00 00 00 00 00 00 00 06 00 00 00 00\n");
    Harness one("[[pci]]\naddress = \"00:1f.3\"\nconfig = \"pc.lspci\"\n");
    ASSERT_EQ(one.sim->pci.size(), 1u);
    Machine& m = mach();
    // 1Fh << 11 = 0xF800 and function 3 adds 0x300, so FB00h is the start of this function's space
    // and FB10h its second row.
    m.port_out(32, 0xCF8, 0x8000FB10);
    EXPECT_EQ(m.port_in(32, 0xCFC), 0xFE200004u);
    m.port_out(32, 0xCF8, 0x8000FB00);
    EXPECT_EQ(m.port_in(32, 0xCFC), 0xA0C88086u);
    m.port_out(32, 0xCF8, 0x80000000);  // in the dump, but not asked for
    EXPECT_EQ(m.port_in(32, 0xCFC), 0xFFFFFFFFu);

    Harness every("[[pci]]\naddress = \"*\"\nconfig = \"pc.lspci\"\n");
    ASSERT_EQ(every.sim->pci.size(), 3u);
    // Has to be fetched again: m still refers to the machine of the first Harness, whose only
    // device is 00:1f.3.
    Machine& e = mach();
    // domain 1 is there for the configuration access, out of reach of CF8h/CFCh
    EXPECT_EQ(e.config_read(PciAddress{1, 0, 0, 0}, 0, 32), 0x22221111u);
    // Bus 0, device 0, function 0 exists in both domains. CF8h has no place for a domain, so the
    // bridge of domain 0 has to answer and not the one with 11 11 22 22.
    e.port_out(32, 0xCF8, 0x80000000);
    EXPECT_EQ(e.port_in(32, 0xCFC), 0x12378086u);
    e.port_out(32, 0xCF8, 0x8000FB08);
    EXPECT_EQ(e.port_in(32, 0xCFC), 0x04030010u);
    e.port_out(32, 0xCF8, 0x8000FB40);  // beyond the dump's rows
    EXPECT_EQ(e.port_in(32, 0xCFC), 0xFFFFFFFFu);
}

TEST(SimMachine, ADumpWithoutTheAddressOrAStarWithoutHeadingsIsUnusable) {
    write_file("pc.lspci", "00:00.0 Host bridge: Example\n00: 86 80 37 12 00 00 00 00 00 00 00 00 00 00 00 00\n00:02.0 VGA: Example\n00: 34 12 11 11 00 00 00 00 00 00 00 00 00 00 00 00\n");
    write_file("rows.lspci", "00: 86 80 37 12 00 00 00 00 00 00 00 00 00 00 00 00\n");
    write_file("names.lspci", "00:00.0 Host bridge: Example\n00:02.0 VGA: Example\n");  // lspci without -xxx
    struct Case { const char* toml; const char* what; };
    const Case cases[] = {
        {"[[pci]]\naddress = \"00:1f.3\"\nconfig = \"pc.lspci\"\n", "bad.toml:2: PCI-Funktion 00:1f.3 nicht in pc.lspci"},
        {"[[pci]]\nconfig = \"pc.lspci\"\naddress = \"00:01.0\"\n", "bad.toml:3: PCI-Funktion 00:01.0 nicht in pc.lspci"},
        {"[[pci]]\naddress = \"*\"\nconfig = \"rows.lspci\"\n",
         "bad.toml:2: address = \"*\" braucht einen Auszug von lspci -xxx mit Ger\x84tezeilen: rows.lspci"},
        {"[[pci]]\naddress = \"00:02.0\"\nconfig = \"names.lspci\"\n", "bad.toml:2: keine Bytes f\x81r 00:02.0 in names.lspci (lspci -xxx schreibt sie)"},
        {"[[pci]]\naddress = \"*\"\nconfig = \"names.lspci\"\n", "bad.toml:2: keine Bytes f\x81r 00:00.0 in names.lspci (lspci -xxx schreibt sie)"},
        {"[[pci]]\naddress = \"0001:00:00.0\"\nconfig = \"pc.lspci\"\n", "bad.toml:2: PCI-Funktion 0001:00:00.0 nicht in pc.lspci"},
        {"[[pci]]\naddress = \"0001:00:00\"\nconfig = \"pc.lspci\"\n", "bad.toml:2: ung\x81ltiger Wert f\x81r pci.address"},
    };
    for (const Case& c : cases) {
        MachineError e = load_error(c.toml);
        EXPECT_EQ(e.code, 41);
        EXPECT_NE(e.message.find(c.what), std::string::npos) << e.message;
    }
}

// Pads the four bytes that matter to the sixteen a row must have, with tabs in place of blanks.
// ROW00 below is a complete row with its line end, so writing it twice gives a repeated offset and
// nothing else wrong.
#define ZEROS12_TAB "\t00\t00\t00\t00\t00\t00\t00\t00\t00\t00\t00\t00"
#define ROW00 "00: 86 80 37 12 00 00 00 00 00 00 00 00 00 00 00 00\n"
TEST(SimMachine, ADumpIsReadStrictlyAndItsDecodedLinesArePassedOver) {
    // refused, with the dump's file and line
    struct Bad { const char* dump; const char* what; };
    // The position names the dump and its line, not the machine file, because the fault has to be
    // mended there. One case ends in the middle of a byte, as a dump that was cut off would: the
    // lone 0 is refused and not taken for 00.
    const Bad bad[] = {
        {"00:00.0 Host bridge\n00: 86 80 37 8\n", "d.lspci:2: ung\x81ltiges Byte 8 in Zeile 00:"},
        {"00:00.0 Host bridge\n00: 86 80 zz 12\n", "d.lspci:2: ung\x81ltiges Byte zz in Zeile 00:"},
        {"00:00.0 Host bridge\n00: 86 080 37 12\n", "d.lspci:2: ung\x81ltiges Byte 080 in Zeile 00:"},
        {"00:00.0 Host bridge\n00: 86 80 37 12 00 00 00 00 00 00 00 00 00 00 00 00\n10: 00 0", "d.lspci:3: ung\x81ltiges Byte 0 in Zeile 10:"},
        {"00:00.0 Host bridge\n00:\n", "d.lspci:2: Zeile 00: ohne Bytes"},
        // a row is 16 bytes at an offset of 10h, each offset once: else bytes spill into others
        {"00:00.0 Host bridge\n00: 86 80 37 12 00 00 00 00 00 00 00 00 00 00 00 00 ff\n", "d.lspci:2: Zeile 00: hat 17 Bytes, nicht 16"},
        {"00:00.0 Host bridge\n00: 86 80 37 12\n", "d.lspci:2: Zeile 00: hat 4 Bytes, nicht 16"},
        {"00:00.0 Host bridge\n" ROW00 "08: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n", "d.lspci:3: Zeile 08: hat einen Offset, der kein Vielfaches von 10h ist"},
        {"00:00.0 Host bridge\n" ROW00 ROW00, "d.lspci:3: Zeile 00: steht schon weiter oben"},
        {"00:00.0 A\n00: 86 80 37 12 00 00 00 00 00 00 00 00 00 00 00 00\n00:00.0 B\n00: 11 11 11 11 00 00 00 00 00 00 00 00 00 00 00 00\n", "d.lspci:3: zweite Ger\x84tezeile f\x81r 00:00.0"},
    };
    for (const Bad& c : bad) {
        write_file("d.lspci", c.dump);
        MachineError e = load_error("[[pci]]\naddress = \"00:00.0\"\nconfig = \"d.lspci\"\n");
        EXPECT_EQ(e.code, 41);
        EXPECT_NE(e.message.find(c.what), std::string::npos) << c.dump << " -> " << e.message;
    }
    // read: white space of any kind between words, lspci -vvv's decoded lines, -xxxx's longer rows
    const char* good[] = {
        "00:00.0\tHost bridge\n00:\t86\t80\t37\t12" ZEROS12_TAB "\n00:02.0\tVGA\n00:\t34\t12\t11\t11" ZEROS12_TAB "\n",
        "00:02.0 VGA compatible controller: Example (rev 01)\n"
        "\tSubsystem: Example\n\tControl: I/O+ Mem+ BusMaster+\n\tLatency: 0\n\tCapabilities: [40] Vendor Specific\n"
        "\t\tAddress: fee00000  Data: 0021\n\tKernel driver in use: i915\n"
        "00: 34 12 11 11 07 04 10 00 00 00 00 00 00 00 00 00\n",
        "00:02.0 VGA\r\n00: 34 12 11 11 00 00 00 00 00 00 00 00 00 00 00 00\r\n100: 01 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00\r\n",
    };
    // Each of these dumps gives 00:02.0 the bytes 34 12 11 11, so one expected value serves for
    // them. Device 2 is 2 << 11 = 0x1000 in the address. If a decoded line such as the one with
    // fee00000 were taken for a row, the load would fail or the value differ.
    for (const char* dump : good) {
        write_file("d.lspci", dump);
        Harness h("[[pci]]\naddress = \"00:02.0\"\nconfig = \"d.lspci\"\n");
        ASSERT_EQ(h.sim->pci.size(), 1u) << dump;
        mach().port_out(32, 0xCF8, 0x80001000);
        EXPECT_EQ(mach().port_in(32, 0xCFC), 0x11111234u) << dump;
    }
}

// In the status read from port 64h bit 0 says that a byte waits at port 60h, and bit 1 that the
// controller has not yet taken its input. Command D0h puts the output port's value there, and
// reading it clears bit 0 again; D1h makes the next byte written to 60h the new output port.
TEST(SimMachine, KeyboardControllerOutputPortAndStuckInputBuffer) {
    Harness h("[kbc]\noutput_port = 0xDD\n");
    Machine& m = mach();
    EXPECT_EQ(m.port_in(8, 0x64) & 3u, 0u);
    m.port_out(8, 0x64, 0xD0);
    EXPECT_EQ(m.port_in(8, 0x64) & 1u, 1u);
    EXPECT_EQ(m.port_in(8, 0x60), 0xDDu);
    EXPECT_EQ(m.port_in(8, 0x64) & 1u, 0u);
    m.port_out(8, 0x64, 0xD1);
    m.port_out(8, 0x60, 0xDF);
    EXPECT_EQ(h.sim->kbc_output_port, 0xDF);
    // From here on mach() is this second machine. Its bit 1 stays set, which is what a caller that
    // waits for the controller would see.
    Harness s("[kbc]\nstuck = true\n");
    EXPECT_EQ(mach().port_in(8, 0x64) & 2u, 2u);
}

TEST(SimMachine, InstructionsTheGenerationLacksEndWithCode5) {
    // The operations capture nothing and call mach() only when they run, so each acts on the
    // machine its loop round has just built. The generation given is one that lacks the
    // instruction: no MSR access on a 486, no cache instructions on a 386, no CR0 on a 286.
    struct Case { int gen; std::function<void()> op; };
    const Case cases[] = {
        {486, [] { mach().rdmsr(0, 0x1B); }},
        {486, [] { mach().wrmsr(0, 0x1B, 0); }},
        {386, [] { mach().wbinvd(); }},
        {386, [] { mach().invd(); }},
        {286, [] { mach().read_cr0(); }},
    };
    for (const Case& c : cases) {
        Harness h("[cpu]\ngeneration = " + std::to_string(c.gen) + "\n");
        // The operation does not return to its caller: it ends the run, and exit_code turns that
        // into a number the test can compare.
        EXPECT_EQ(exit_code(c.op), 5) << c.gen;
        EXPECT_NE(h.output().find("Unknown Opcode Error aufgetreten, regmill abgebrochen"), std::string::npos);
    }
}

TEST(SimMachine, TraceLinesHaveTheirFormat) {
    // The 64-bit value C0000080 holds is given as a string, because it is larger than the signed
    // 64-bit integers of TOML can express. An MSR that is not listed, like 10h further down, reads
    // as 0.
    Harness h(R"(
[cpu]
generation = 586
cr0 = 0x10
[bios]
model = 0xFC
[msr]
"1B" = 0xFEE00900
"C0000080" = "FFFFFFFF00000D01"
)");
    Machine& m = mach();
    m.port_out(8, 0x22, 0xC3);
    m.port_in(8, 0x23);
    m.port_in(32, 0xCFC);
    m.port_out(16, 0x1234, 0xBEEF);
    m.settle();
    m.rdmsr(0, 0x1B);
    m.wrmsr(0, 0x1B, 0xFEE00900);
    EXPECT_EQ(m.rdmsr(0, 0xC0000080), 0xFFFFFFFF00000D01ull);
    EXPECT_EQ(m.rdmsr(0, 0x10), 0u);
    m.read_cr0();
    m.write_cr0(0x40000010);
    m.wbinvd();
    m.invd();
    // The flags are saved before interrupts are turned off, so handing them back to popf traces
    // IF=1 although cli came in between.
    uint32_t f = m.pushf_cli();
    m.popf(f);
    m.sti();
    m.read_mem(16, 0, 0x9FFFF);
    m.read_mem(32, 0x100000, 0x1FFFFF);
    m.peek(0xFFFFE);
    m.lgdt(Gdtr{0x18, 0x10200}, nullptr, 0);
    m.enter_flat();
    m.breakpoint();
    // The whole trace is compared, so the order and the digits count: two for a byte port access,
    // four for a word, eight for a doubleword. The MSR lines name no CPU here, as the machine has
    // only one.
    EXPECT_EQ(h.trace(),
              "out 8 0022 C3\n"
              "in 8 0023 FF\n"
              "in 32 0CFC FFFFFFFF\n"
              "out 16 1234 BEEF\n"
              "pause\n"
              "rdmsr 0000001B 00000000FEE00900\n"
              "wrmsr 0000001B 00000000FEE00900\n"
              "rdmsr C0000080 FFFFFFFF00000D01\n"
              "rdmsr 00000010 0000000000000000\n"
              "cr0 read 00000010\n"
              "cr0 write 40000010\n"
              "wbinvd\n"
              "invd\n"
              "cli\n"
              "popf IF=1\n"
              "sti\n"
              "mem16 00000000-0009FFFF\n"
              "mem32 00100000-001FFFFF\n"
              "bios FC\n"
              "lgdt\n"
              "pmode\n"
              "int3\n");
}

TEST(SimMachine, EveryCpuHasTheCommonMsrsUnlessItHasItsOwn) {
    // CPU 2 has its own 3Ah and shares the common 1Bh. With more than one CPU the trace adds the
    // number of the CPU to each MSR line.
    Harness h("[cpu]\ngeneration = 586\ncount = 3\n[msr]\n\"3A\" = 5\n\"1B\" = 0xFEE00900\n[msr_cpu.2]\n\"3A\" = 4\n");
    Machine& m = mach();
    EXPECT_EQ(m.cpus(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(m.rdmsr(0, 0x3A), 5u);
    EXPECT_EQ(m.rdmsr(2, 0x3A), 4u);
    EXPECT_EQ(m.rdmsr(2, 0x1B), 0xFEE00900u);
    m.wrmsr(1, 0x1B, 0xFEE00000);  // one CPU's write stays its own
    EXPECT_EQ(m.rdmsr(1, 0x1B), 0xFEE00000u);
    EXPECT_EQ(m.rdmsr(0, 0x1B), 0xFEE00900u);
    EXPECT_EQ(m.rdmsr(2, 0x10), 0u);
    EXPECT_EQ(h.trace(),
              "rdmsr 0000003A 0000000000000005 cpu 0\n"
              "rdmsr 0000003A 0000000000000004 cpu 2\n"
              "rdmsr 0000001B 00000000FEE00900 cpu 2\n"
              "wrmsr 0000001B 00000000FEE00000 cpu 1\n"
              "rdmsr 0000001B 00000000FEE00000 cpu 1\n"
              "rdmsr 0000001B 00000000FEE00900 cpu 0\n"
              "rdmsr 00000010 0000000000000000 cpu 2\n");
}

TEST(SimMachine, StateFileKeepsEachCpusOwnMsrs) {
    const std::string path = write_file("m.toml", "[cpu]\ngeneration = 586\ncount = 2\n[msr]\n\"3A\" = 5\n");
    const std::string state = temp_dir() + "/state.txt";
    std::remove(state.c_str());
    {
        MachineError err;
        auto m = open_sim_machine(path, "", state, err);
        ASSERT_TRUE(m);
        // The top and the bottom bit are both set, so a value cut to 32 bits or treated as signed
        // on its way through the file would show up.
        m->wrmsr(1, 0x3A, 0x8000000000000001ull);
        std::string why;
        // finish is what saves the state, and the end of the block then destroys the machine
        // before the same state file is opened again.
        ASSERT_TRUE(m->finish(why)) << why;
    }
    // The line break in front of the text makes sure that it is a line of its own and not the end
    // of another one.
    EXPECT_NE(read_file(state).find("\ncpumsr 1 0000003A 8000000000000001\n"), std::string::npos) << read_file(state);
    MachineError err;
    auto m = open_sim_machine(path, "", state, err);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->rdmsr(1, 0x3A), 0x8000000000000001ull);
    EXPECT_EQ(m->rdmsr(0, 0x3A), 5u);
    m.reset();
    // With count = 2 the CPUs are 0 and 1, so a line for CPU 2 fits no machine built from this
    // file and refuses the state.
    write_file("state.txt", "cpumsr 2 0000003A 0000000000000001\n");  // a CPU the machine lacks
    EXPECT_FALSE(open_sim_machine(path, "", state, err));
    EXPECT_EQ(err.code, 41);
}

// Registers of one width, reached by accesses of every width byte by byte;
// read-only registers keep their value, no region reads all ones.
TEST(SimMachine, MemoryRegionsServeEveryWidth) {
    Harness h(R"(
[[memory]]
base = 0xFED00000
size = 0x400
width = 64
default = 0
registers = { "0" = 0x0429B17F8086A201, "F0" = "FFFFFFFF00000001" }
read_only = ["0"]
[[memory]]
base = 0x1000000000
size = 4
width = 8
default = 0xEE
)");
    Machine& m = mach();
    MemAddr a;
    a.phys = 0xFED00000;
    EXPECT_EQ(m.mem_in(32, a), 0x8086A201u);
    a.phys = 0xFED00004;
    // The register at offset 0 is 64 bits wide, and offset 4 is its upper half: 0x0429B17F of
    // 0x0429B17F8086A201.
    EXPECT_EQ(m.mem_in(32, a), 0x0429B17Fu);
    m.mem_out(32, a, 0);  // read-only: dropped
    EXPECT_EQ(m.mem_in(16, a), 0xB17Fu);
    a.phys = 0xFED000F4;
    EXPECT_EQ(m.mem_in(32, a), 0xFFFFFFFFu);
    a.phys = 0xFED00012;
    // The word goes to bytes 12h and 13h, the upper half of the doubleword at 10h. The lower half
    // keeps the default 0, which gives 0xBEEF0000.
    m.mem_out(16, a, 0xBEEF);
    a.phys = 0xFED00010;
    EXPECT_EQ(m.mem_in(32, a), 0xBEEF0000u);
    // Bytes 3FEh and 3FFh still belong to the region and hold the default 0. The next two belong
    // to none and read FFh each, so the upper half is FFFF.
    a.phys = 0xFED003FE;  // the last two bytes of the region and two beyond it
    EXPECT_EQ(m.mem_in(32, a), 0xFFFF0000u);
    a.phys = 0x1000000001;
    EXPECT_EQ(m.mem_in(16, a), 0xEEEEu);
    // Only byte 1 of the region changes, so its bytes are EE 12 EE EE, read as 0xEEEE12EE. The
    // address lies above 4 GB and must not be cut to 32 bits.
    m.mem_out(8, a, 0x12);
    EXPECT_EQ(m.mem_in(32, MemAddr{0x1000000000, -1, {}, 0}), 0xEEEE12EEu);
    EXPECT_EQ(m.bar_size(PciAddress{}, 0, 0xFED00000), 0x400u);
    EXPECT_EQ(m.bar_size(PciAddress{}, 0, 0xFED00010), 0u);  // a BAR is served by a region that begins at it
}

// An I/O APIC's window: the register at data is the one select names.
TEST(SimMachine, AMemoryWindowShowsTheSelectedRegister) {
    Harness h("[[memory]]\nbase = 0xFEC00000\nsize = 0x20\nselect = \"0\"\ndata = \"10\"\ndefault = 0xFFFFFFFF\n"
              "window = { \"1\" = 0x00170020 }\n");
    Machine& m = mach();
    const MemAddr sel{0xFEC00000, -1, {}, 0}, data{0xFEC00010, -1, {}, 0};
    m.mem_out(32, sel, 1);
    EXPECT_EQ(m.mem_in(32, data), 0x00170020u);
    m.mem_out(32, sel, 0x12);
    EXPECT_EQ(m.mem_in(32, data), 0xFFFFFFFFu);  // unlisted: the default
    // Goes to register 12h, which is still selected. Register 1 is read next to show that it was
    // not changed.
    m.mem_out(32, data, 0x31);
    m.mem_out(32, sel, 1);
    EXPECT_EQ(m.mem_in(32, data), 0x00170020u);
    // 0x112 & 0xFF = 0x12, so the 31h written before appears again, while the select register
    // itself keeps the full 0x112.
    m.mem_out(32, sel, 0x112);  // only the low byte selects
    EXPECT_EQ(m.mem_in(32, data), 0x31u);
    EXPECT_EQ(m.mem_in(32, sel), 0x112u);
}

TEST(SimMachine, StateFileCarriesRegistersToTheNextRun) {
    const std::string machine = "[cpu]\ngeneration = 586\n[[indexed]]\nregisters = { \"50\" = 0x12 }\n"
                                "[[memory]]\nbase = 0xFEC00000\nsize = 0x20\n";
    const std::string path = write_file("m.toml", machine);
    const std::string state = temp_dir() + "/state.txt";
    std::remove(state.c_str());
    {
        MachineError err;
        auto m = open_sim_machine(path, "", state, err);
        ASSERT_TRUE(m);
        m->port_out(8, 0x22, 0x50);
        m->port_out(8, 0x23, 0x77);
        m->wrmsr(0, 0x1B, 0x123);
        m->port_out(8, 0x80, 0x55);
        // One byte at offset 11h. The next run reads the doubleword at 10h, where it is byte 1, so
        // 5Ah comes back as 0x5A00.
        m->mem_out(8, MemAddr{0xFEC00011, -1, {}, 0}, 0x5A);
        std::string why;
        ASSERT_TRUE(m->finish(why)) << why;
    }
    MachineError err;
    auto m = open_sim_machine(path, "", state, err);
    ASSERT_TRUE(m);
    m->port_out(8, 0x22, 0x50);
    EXPECT_EQ(m->port_in(8, 0x23), 0x77u);
    EXPECT_EQ(m->rdmsr(0, 0x1B), 0x123u);
    EXPECT_EQ(m->port_in(8, 0x80), 0x55u);
    EXPECT_EQ(m->mem_in(32, MemAddr{0xFEC00010, -1, {}, 0}), 0x5A00u);
    m.reset();  // its lock would keep the next run waiting
    write_file("state.txt", "bogus line\n");
    // A line that cannot be understood refuses the whole state file and is named with its number,
    // instead of being passed over.
    EXPECT_FALSE(open_sim_machine(path, "", state, err));
    EXPECT_EQ(err.code, 41);
    EXPECT_NE(err.message.find("state.txt:1:"), std::string::npos);
}

TEST(SimMachine, TraceIsWrittenLineByLine) {
    // The machine a Harness has without a text of its own holds 12h in register 50h, which the
    // second trace line relies on.
    Harness h;
    Machine& m = mach();
    m.port_out(8, 0x22, 0x50);
    EXPECT_EQ(read_file(h.trace_path), "out 8 0022 50\n");  // there before the run ends
    m.port_in(8, 0x23);
    EXPECT_EQ(read_file(h.trace_path), "out 8 0022 50\nin 8 0023 12\n");
}

TEST(SimMachine, TraceThatCannotBeWrittenEndsTheRunWith41) {
    const std::string machine = write_file("m.toml", "[cpu]\n"), fifo = temp_dir() + "/trace-fifo";
    // Opening a FIFO for writing normally blocks until there is a reader, so this case also shows
    // that the trace is opened without waiting.
    mkfifo(fifo.c_str(), 0600);  // nobody reads it
    for (const std::string& trace : {temp_dir(), temp_dir() + "/no/such/folder/trace", fifo}) {
        MachineError err;
        EXPECT_FALSE(open_sim_machine(machine, trace, "", err));
        EXPECT_EQ(err.code, 41);
        EXPECT_EQ(err.message, "Protokolldatei " + trace + " nicht schreibbar");
    }
    // a full disk: the access whose line cannot be written does not happen
    Harness h;
    std::string why;
    // /dev/full can be opened, but writing to it fails for lack of space. The failure therefore
    // comes with the first access and not here.
    ASSERT_TRUE(h.sim->set_trace("/dev/full", why));
    // With errorexit as the handler a refusal ends the run with its code, which exit_code can
    // catch. The old handler is put back so that later tests find it unchanged.
    const RefusalHandler old = set_refusal_handler(errorexit);
    EXPECT_EQ(exit_code([] { mach().port_out(8, 0x80, 0x55); }), 41);
    set_refusal_handler(old);
    // The trace line is written before the access is carried out, so a failed line leaves port 80h
    // without an entry.
    EXPECT_EQ(h.sim->ports.count(0x80), 0u);
    EXPECT_NE(h.output().find("Protokolldatei /dev/full nicht schreibbar"), std::string::npos);
}
