// --diff's pairing of the two runs' registers: what differs is kept, what
// is marked VOLATILE or cannot be read on one side is passed over.
#include <gtest/gtest.h>

#include "report/diff.h"

namespace {

RegisterRecord reg(const std::string& index, uint32_t value) {
    RegisterRecord r;
    r.keyword = "INDEX";
    r.index = {index};
    r.mode = "INDEX";
    r.value = value;
    r.hex = std::to_string(value);
    return r;
}

FieldRecord field(const std::string& bits, uint32_t mask, const std::string& digits, bool is_volatile = false) {
    FieldRecord f;
    f.bits = bits;
    f.mask = mask;
    f.digits = digits;
    f.is_volatile = is_volatile;
    return f;
}

DiffResult run(const std::vector<RegisterRecord>& here, const std::vector<RegisterRecord>& golden) {
    static DiffCollector a, b;  // the result points into them
    a = DiffCollector{};
    b = DiffCollector{};
    a.command("SHOW", "");
    b.command("SHOW", "");
    for (const RegisterRecord& r : here) a.reg(r);
    for (const RegisterRecord& r : golden) b.reg(r);
    return compare_runs(a, b);
}

}  // namespace

TEST(Diff, VolatileBitsArePassedOver) {
    RegisterRecord h = reg("52", 0x83), g = reg("52", 0x03);
    h.fields = {field("7", 0x80, "1", true), field("3-0", 0x0F, "0011")};
    g.fields = {field("7", 0x80, "0"), field("3-0", 0x0F, "0011")};  // marked on one side is enough
    DiffResult d = run({h}, {g});
    EXPECT_TRUE(d.registers.empty());
    EXPECT_EQ(d.compared, 1);
    // a bit that no field covers counts
    h.value = 0x93;
    d = run({h}, {g});
    ASSERT_EQ(d.registers.size(), 1u);
    EXPECT_TRUE(d.registers[0].fields.empty());
}

TEST(Diff, OnlyTheDifferingFieldIsKept) {
    RegisterRecord h = reg("50", 0xAB), g = reg("50", 0xAA);
    h.fields = {field("7", 0x80, "1"), field("4-0", 0x1F, "01011")};
    g.fields = {field("7", 0x80, "1"), field("4-0", 0x1F, "01010")};
    const DiffResult d = run({h}, {g});
    ASSERT_EQ(d.registers.size(), 1u);
    ASSERT_EQ(d.registers[0].fields.size(), 1u);
    EXPECT_EQ(d.registers[0].fields[0].here->bits, "4-0");
    EXPECT_EQ(d.registers[0].fields[0].golden->digits, "01010");
}

TEST(Diff, RegistersAndFieldsOfOneSideOnly) {
    RegisterRecord h = reg("50", 0xAA), g = reg("50", 0xAA);
    h.fields = {field("7", 0x80, "1")};
    g.fields = {field("6", 0x40, "0")};  // another branch of a block on the golden PC
    RegisterRecord only_here = reg("60", 1), only_golden = reg("61", 2), quiet = reg("62", 3);
    quiet.is_volatile = true;
    const DiffResult d = run({h, only_here, quiet}, {g, only_golden});
    ASSERT_EQ(d.registers.size(), 3u);
    EXPECT_EQ(d.registers[0].fields.size(), 2u);
    EXPECT_EQ(d.registers[0].fields[0].golden, nullptr);
    EXPECT_EQ(d.registers[0].fields[1].here, nullptr);
    EXPECT_EQ(d.registers[1].golden, nullptr);
    EXPECT_EQ(d.registers[2].here, nullptr);
    EXPECT_EQ(d.registers[2].golden->index[0], "61");
}

TEST(Diff, PairsByCommandFunctionAndOrder) {
    RegisterRecord a = reg("00", 1), b = reg("00", 2);
    a.pci = "00:00.0";
    b.pci = "00:1f.0";
    // the same index on two functions, shown in another order on the golden PC
    DiffResult d = run({a, b}, {b, a});
    EXPECT_TRUE(d.registers.empty());
    EXPECT_EQ(d.compared, 2);
    RegisterRecord cr0 = reg("", 0x10), skipped = reg("", 0);
    cr0.keyword = skipped.keyword = "CR0";
    skipped.skipped = true;  // CR0 under Linux: nothing to compare
    d = run({skipped}, {cr0});
    EXPECT_TRUE(d.registers.empty());
    EXPECT_EQ(d.compared, 0);
}
