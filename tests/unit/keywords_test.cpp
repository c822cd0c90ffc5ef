/*
 * Checks the table of language keywords against its two lookups, by name and kind and by id. A
 * name may occur under several kinds, but only once in each.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "grammar/keywords.h"

TEST(Keywords, EachNameOncePerKindAndFoundByKind) {
    std::set<std::pair<std::string, int>> seen;
    for (const Keyword& k : language_keywords()) {
        EXPECT_TRUE(seen.insert({std::string(k.name), static_cast<int>(k.kind)}).second) << k.name;
        // Compares addresses: the lookup has to return the table's own entry, not an equal one.
        EXPECT_EQ(find_keyword(k.name, k.kind), &k);
        EXPECT_EQ(keyword_name(k.id), k.name);
    }
    EXPECT_EQ(find_keyword("INDEX32", KeywordKind::Mode)->id, Kw::ModeIndex32);
    // A miss yields a null pointer, also when the word is known under another kind only.
    EXPECT_EQ(find_keyword("DATAPORT", KeywordKind::Line), nullptr);
    EXPECT_EQ(find_keyword("MODE", KeywordKind::Mode), nullptr);
    // words of no keyword's length, and one of a keyword's length and first letter
    EXPECT_EQ(find_keyword("", KeywordKind::Line), nullptr);
    EXPECT_EQ(find_keyword("00", KeywordKind::Line), nullptr);
    // Far longer than a keyword, so a lookup that sorts by length must cope with lengths outside
    // its range.
    EXPECT_EQ(find_keyword(std::string(300, 'E'), KeywordKind::Line), nullptr);
    EXPECT_EQ(find_keyword("CR1", KeywordKind::Line), nullptr);
    EXPECT_EQ(find_keyword("WRITELN", KeywordKind::Line)->id, Kw::Writeln);
}
