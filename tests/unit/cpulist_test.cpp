// The CPU list form of --cpu and of the kernel's list of CPUs online.
#include <gtest/gtest.h>

#include "cpulist/cpulist.h"

TEST(CpuList, ReadsNumbersAndRangesAscendingEachOnce) {
    const struct {
        const char* text;
        std::vector<int> cpus;
    } cases[] = {
        {"0", {0}},
        {"0-3,8\n", {0, 1, 2, 3, 8}},
        {"8,0-2,1", {0, 1, 2, 8}},
        {"5-5", {5}},
        {"15", {15}},
    };
    for (const auto& c : cases) {
        std::vector<int> out;
        // 16 is one above the highest number accepted: 15 is read here, while 16 and 0-16 are
        // refused below.
        EXPECT_TRUE(parse_cpu_list(c.text, 16, out)) << c.text;
        EXPECT_EQ(out, c.cpus) << c.text;
    }
}

TEST(CpuList, RefusesAnythingElseAndLeavesTheListAlone) {
    for (const char* text : {"", "\n", "all", "3-1", "1,", ",1", "1-", "-1", "1 2", "0x3", "16", "0-16", "1;2", "99999999999"}) {
        // The 7 is there to be found again: a text such as "1," fails after a valid number, and
        // that number must not have reached the list.
        std::vector<int> out{7};
        EXPECT_FALSE(parse_cpu_list(text, 16, out)) << text;
        EXPECT_EQ(out, std::vector<int>{7}) << text;
    }
}

TEST(CpuList, WritesRunsAsRanges) {
    EXPECT_EQ(cpu_list_text({0, 1, 2, 3, 4, 5, 6, 7, 9}), "0-7,9");
    EXPECT_EQ(cpu_list_text({8}), "8");
    // Two neighbours already form a range, 0-1, and a number without neighbours stands alone.
    EXPECT_EQ(cpu_list_text({0, 1, 3, 5, 6, 7}), "0-1,3,5-7");
    EXPECT_EQ(cpu_list_text({}), "");
}
