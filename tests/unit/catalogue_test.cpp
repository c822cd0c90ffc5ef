// The messages in English: the catalogue built from po/en.po has an entry
// for every message of the table, with the same places; the language comes
// from the variables themselves.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "messages/messages.h"
#include "platform/catalogue.h"
#include "platform/cp437.h"

namespace {

std::string built_catalogue() {
    std::ifstream in(std::string(REGMILL_BINARY_DIR) + "/locale/en/LC_MESSAGES/regmill.mo", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> places(const std::string& text) {
    std::set<std::string> p;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9') p.insert(text.substr(i, 2));
    return p;
}

// The table's text as po/en.po has it: UTF-8, line breaks as \n.
std::string as_msgid(const std::string& cp437) {
    std::string s;
    for (char c : cp437) {
        if (c == '\n') s += "\\n";
        else if (static_cast<unsigned char>(c) < 0x80) s += c;
        else cp437_to_utf8(static_cast<unsigned char>(c), s);
    }
    return s;
}

TEST(Catalogue, EveryMessageHasAnEnglishEntryWithItsPlaces) {
    const std::string mo = built_catalogue();
    ASSERT_FALSE(mo.empty()) << "no catalogue built from po/en.po";
    const std::vector<std::string> english = translations_from_mo(mo);
    ASSERT_EQ(english.size(), message_table().size());
    for (std::size_t i = 0; i < english.size(); ++i) {
        const std::string german = message_table()[i].text;
        EXPECT_FALSE(english[i].empty()) << "po/en.po has no English entry (or only a fuzzy one) for msgid \""
                                         << as_msgid(german) << "\"";
        if (!english[i].empty()) {
            EXPECT_EQ(places(english[i]), places(german)) << "msgid \"" << as_msgid(german) << "\"";
        }
    }
}

TEST(Catalogue, MessagesInEnglishAndBackInGerman) {
    set_translations(translations_from_mo(built_catalogue()));
    EXPECT_EQ(message(Msg::RegisterNotFound, {"99"}), "Error, register 99 not found");
    EXPECT_EQ(exit_code(Msg::RegisterNotFound), 10);
    EXPECT_EQ(message_around(Msg::InternalError).first, "Internal error (");
    set_translations({});
    EXPECT_EQ(message(Msg::RegisterNotFound, {"99"}), "Fehler, Register 99 nicht gefunden");
}

TEST(Catalogue, NotACatalogueGivesNoTexts) {
    EXPECT_TRUE(translations_from_mo("").empty());
    EXPECT_TRUE(translations_from_mo("regmill.mo is not this").empty());
    std::string cut = built_catalogue();
    cut.resize(cut.size() / 2);  // offsets past the end: those entries are none
    EXPECT_EQ(translations_from_mo(cut).size(), message_table().size());
}

TEST(Catalogue, LanguageFromTheVariablesThemselves) {
    struct Case { const char *lc_all, *lc_messages, *lang, *language, *want; };
    const Case cases[] = {
        {"", "", "", "", ""},                         // no locale: German
        {"C", "", "en_US.UTF-8", "", ""},             // the first one set decides
        {"C.UTF-8", "", "", "en", ""},                // C: LANGUAGE does not count
        {"POSIX", "", "", "", ""},
        {"en_US.UTF-8", "", "", "", "en"},
        {"", "en_GB", "de_DE.UTF-8", "", "en"},
        {"", "", "en_US.UTF-8", "", "en"},
        {"", "", "de_DE.UTF-8", "", ""},
        {"", "", "de_DE.UTF-8", "en:de", "en"},       // LANGUAGE first where not C
        {"", "", "en_US.UTF-8", "de", ""},
        {"", "", "fr_FR.UTF-8", "fr:en", "en"},       // no French: the next it names
        {"", "", "fr_FR.UTF-8", "", ""},
        {"en", "", "", "", "en"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wanted_language(c.lc_all, c.lc_messages, c.lang, c.language), c.want)
            << c.lc_all << "|" << c.lc_messages << "|" << c.lang << "|" << c.language;
}

}  // namespace
