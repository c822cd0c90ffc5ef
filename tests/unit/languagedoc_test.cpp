// The language reference (docs/language.md) against the interpreter's keyword
// table: every keyword has a heading of its own (the MODE values a row of the
// MODE table), so a new keyword cannot go undocumented, and every keyword
// heading names an entry of the table.
#include "harness.h"

#include <regex>
#include <set>

#include "grammar/keywords.h"

namespace {

std::string reference() { return read_file(std::string(REGMILL_SOURCE_DIR) + "/docs/language.md"); }

// Headings of the form "### `NAME`".
std::set<std::string> keyword_headings(const std::string& doc) {
    const std::regex heading(R"(^#{2,4} `([^`]+)`$)", std::regex::multiline);
    std::set<std::string> names;
    for (std::sregex_iterator it(doc.begin(), doc.end(), heading), end; it != end; ++it) names.insert((*it)[1]);
    return names;
}

}  // namespace

TEST(LanguageDoc, EveryKeywordHasAHeading) {
    const std::string doc = reference();
    ASSERT_FALSE(doc.empty()) << "docs/language.md";
    const std::set<std::string> headings = keyword_headings(doc);
    for (const Keyword& k : language_keywords()) {
        const std::string name(k.name);
        if (k.kind == KeywordKind::Mode)
            EXPECT_NE(doc.find("| `" + name + "` |"), std::string::npos) << "the MODE table has no row `" << name << "`";
        else
            EXPECT_TRUE(headings.count(name)) << "docs/language.md has no heading ### `" << name << "`";
    }
}

TEST(LanguageDoc, EveryKeywordHeadingNamesAKeyword) {
    std::set<std::string> known;
    for (const Keyword& k : language_keywords()) known.insert(std::string(k.name));
    for (const std::string& h : keyword_headings(reference()))
        EXPECT_TRUE(known.count(h)) << "### `" << h << "` names no keyword of the interpreter";
}
