// The differential test over its corpus: every description file of the
// examples and the e2e cases, and every input the fuzz target once found.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "differential.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the line ends as they are on disk; a file that cannot be opened gives an empty
// string.
std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Compares the extension in upper case, so .cfg and .CFG both count. The cast keeps a negative
// char from toupper, where it would be undefined.
bool description_file(const fs::path& p) {
    std::string ext = p.extension().string();
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext == ".CFG";
}

}  // namespace

TEST(Differential, CheckReportsEveryLineARunEndsOn) {
    const fs::path root = REGMILL_SOURCE_DIR;
    std::vector<fs::path> corpus;
    for (const fs::path& dir : {root / "examples", root / "tests/e2e"})
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.is_regular_file() && description_file(e.path())) corpus.push_back(e.path());
    if (fs::is_directory(root / "fuzz/regressions/check"))
        for (const auto& e : fs::directory_iterator(root / "fuzz/regressions/check")) corpus.push_back(e.path());
    // The corpus is whatever lies on disk; without this floor the test would pass on emptied
    // folders with nothing run.
    ASSERT_GT(corpus.size(), 100u);
    for (const fs::path& p : corpus) {
        const auto miss = differential(contents(p));
        // miss is dereferenced just when the expectation fails, and then it holds a value.
        EXPECT_FALSE(miss) << p << ": " << miss->command << " ends at " << miss->place << ": " << miss->message;
    }
}
