// The machine-file reference (docs/machine.md) against the loader: every key
// the reference lists loads, a misspelling of it is refused, and the
// reference lists exactly the keys below.
#include "harness.h"

#include <regex>
#include <set>

namespace {

// One key of the reference with a machine file that loads. The first place where `used` occurs in
// `toml` must be the key itself, since the misspelling goes there; a section name or value before
// it with the same text would be changed instead.
struct KeyCase {
    const char* key;   // as the reference's tables write it, section first
    const char* toml;  // a machine file that uses it
    const char* used;  // the part of `toml` that a misspelling changes
};

// The smallest dump the pci rows need: one device, at the address those rows name, and its first
// 16 bytes.
const char kDump[] = "00:00.0 Host bridge\n00: 86 80 37 12 00 00 00 00 00 00 00 00 00 00 00 00\n";

// A new key needs a row here as well as in the reference, or the comparison of the two sets fails.
// Keys that depend on others bring them along: select comes with data, an unlock mask with its
// register, and a value for CPU 1 with a count of 2.
const KeyCase kKeys[] = {
    {"cpu.generation", "[cpu]\ngeneration = 386\n", "generation"},
    {"cpu.virtual", "[cpu]\nvirtual = true\n", "virtual"},
    {"cpu.cr0", "[cpu]\ncr0 = 0x60000010\n", "cr0"},
    {"cpu.vendor", "[cpu]\nvendor = \"AuthenticAMD\"\n", "vendor"},
    {"cpu.family", "[cpu]\nfamily = 0x19\n", "family"},
    {"cpu.count", "[cpu]\ncount = 2\n", "count"},
    {"bios.model", "[bios]\nmodel = 0xF8\n", "model"},
    {"kbc.output_port", "[kbc]\noutput_port = 0xDF\n", "output_port"},
    {"kbc.stuck", "[kbc]\nstuck = true\n", "stuck"},
    {"ports.default", "[ports]\ndefault = 0x00\n", "default"},
    {"ports.\"80\"", "[ports]\n\"80\" = 0x5A\n", "\"80\""},
    {"indexed.index_port", "[[indexed]]\nindex_port = 0x2E\n", "index_port"},
    {"indexed.data_port", "[[indexed]]\ndata_port = 0x2F\n", "data_port"},
    {"indexed.width", "[[indexed]]\nwidth = 32\n", "width"},
    {"indexed.default", "[[indexed]]\ndefault = 0x00\n", "default"},
    {"indexed.registers", "[[indexed]]\nregisters = { \"50\" = 0x12 }\n", "registers"},
    {"indexed.read_only", "[[indexed]]\nread_only = [\"0C\"]\n", "read_only"},
    {"indexed.entry_key", "[[indexed]]\nentry_key = [0x87, 0x87]\n", "entry_key"},
    {"indexed.exit_key", "[[indexed]]\nexit_key = [0xAA]\n", "exit_key"},
    {"indexed.unlock", "[[indexed]]\nunlock = { register = \"C3\" }\n", "unlock"},
    {"indexed.unlock.register", "[[indexed]]\nunlock = { register = \"C3\" }\n", "register"},
    {"indexed.unlock.mask", "[[indexed]]\nunlock = { register = \"C3\", mask = 0xF0 }\n", "mask"},
    {"indexed.unlock.value", "[[indexed]]\nunlock = { register = \"C3\", value = 0x10 }\n", "value"},
    {"pci.address", "[[pci]]\naddress = \"00:00.0\"\nconfig = \"doc.lspci\"\n", "address"},
    {"pci.config", "[[pci]]\naddress = \"00:00.0\"\nconfig = \"doc.lspci\"\n", "config"},
    {"memory.base", "[[memory]]\nbase = 0xFED00000\nsize = 0x400\n", "base"},
    {"memory.size", "[[memory]]\nbase = 0xFED00000\nsize = 0x400\n", "size"},
    {"memory.width", "[[memory]]\nbase = 0\nsize = 8\nwidth = 64\n", "width"},
    {"memory.default", "[[memory]]\nbase = 0\nsize = 8\ndefault = 0\n", "default"},
    {"memory.registers", "[[memory]]\nbase = 0\nsize = 8\nregisters = { \"4\" = 1 }\n", "registers"},
    {"memory.read_only", "[[memory]]\nbase = 0\nsize = 8\nread_only = [\"4\"]\n", "read_only"},
    {"memory.select", "[[memory]]\nbase = 0\nsize = 0x20\nselect = \"0\"\ndata = \"10\"\n", "select"},
    {"memory.data", "[[memory]]\nbase = 0\nsize = 0x20\nselect = \"0\"\ndata = \"10\"\n", "data"},
    {"memory.window", "[[memory]]\nbase = 0\nsize = 0x20\nselect = \"0\"\ndata = \"10\"\nwindow = { \"1\" = 2 }\n", "window"},
    {"msr.\"1B\"", "[msr]\n\"1B\" = 0xFEE00900\n", "\"1B\""},
    {"msr_cpu.\"1B\"", "[cpu]\ncount = 2\n[msr_cpu.1]\n\"1B\" = 0xFEE00000\n", "\"1B\""},
};

// Keys of the tables under the "### `[section]`" headings of the reference.
std::set<std::string> documented_keys() {
    std::ifstream in(std::string(REGMILL_SOURCE_DIR) + "/docs/machine.md");
    // A missing file does not stop the function; it then returns an empty set, which fails the
    // comparison too.
    EXPECT_TRUE(in) << "docs/machine.md";
    // The section part is optional, so a heading of level 1 to 3 without one matches as well and
    // leaves the group empty. The ".N" of a numbered section is dropped: `[msr_cpu.N]` gives
    // msr_cpu.
    const std::regex heading(R"(^#{1,3} (`\[{1,2}(\w+)(?:\.N)?\]{1,2}`)?.*)");
    // Takes the first cell if it is in backquotes, which passes over a table's title and separator
    // rows.
    const std::regex row(R"(^\| `([^`]+)` \|.*)");
    std::set<std::string> keys;
    std::string section, line;
    std::smatch m;
    while (std::getline(in, line)) {
        // A heading without a section empties the name, so tables below it are not counted as
        // keys.
        if (std::regex_match(line, m, heading)) section = m[2];
        else if (!section.empty() && std::regex_match(line, m, row)) keys.insert(section + "." + m[1].str());
    }
    return keys;
}

}  // namespace

TEST(MachineDoc, ListsExactlyTheKeysTheLoaderTakes) {
    std::set<std::string> tested;
    for (const KeyCase& k : kKeys) tested.insert(k.key);
    // Works both ways: a documented key without a row fails, and so does a row that the reference
    // lacks.
    EXPECT_EQ(documented_keys(), tested);
}

TEST(MachineDoc, EveryDocumentedKeyLoadsAndAMisspellingIsRefused) {
    // Written before the loop because the machine files of the pci rows name it.
    write_file("doc.lspci", kDump);
    for (const KeyCase& k : kKeys) {
        SimMachine good;
        MachineError err;
        EXPECT_TRUE(good.load(write_file("doc.toml", k.toml), err)) << k.key << ": " << err.message;

        std::string bad = k.toml;
        const std::string used = k.used;
        const std::size_t at = bad.find(used);
        ASSERT_NE(at, std::string::npos) << k.key;
        // The Q goes behind a bare key but inside the closing quote of a quoted one: count becomes
        // countQ, "80" becomes "80Q". Behind the quote it would break the TOML syntax rather than
        // misspell the key.
        bad.insert(at + (used.back() == '"' ? used.size() - 1 : used.size()), "Q");
        SimMachine refused;
        MachineError why;
        EXPECT_FALSE(refused.load(write_file("doc.toml", bad), why)) << k.key << " misspelt:\n" << bad;
        // The code is checked too, since a refusal for another reason could end with a different
        // one.
        EXPECT_EQ(why.code, 41) << k.key;
    }
}
