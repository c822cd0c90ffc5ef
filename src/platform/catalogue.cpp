/*
 * Turns the environment's language settings into a table of message translations. The choice comes
 * down to a language code; an empty one means the built-in German texts and skips the file search.
 * Otherwise the first catalogue found is read whole into memory, parsed with bounds checks, and
 * matched against the message table by its text in UTF-8. The result has one string per table
 * entry, in table order, and is handed over in a single call, which gets an empty list when no
 * catalogue could be read.
 */
#include "platform/catalogue.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sys/stat.h>

#include "messages/messages.h"
#include "platform/cp437.h"
#include "platform/paths.h"

#ifndef REGMILL_LOCALEDIR
#define REGMILL_LOCALEDIR "/usr/share/locale"
#endif

namespace {

// "de_DE.UTF-8@euro" -> "de"; C and POSIX in any form -> "C".
std::string language_of(const std::string& value) {
    // Without any of these separators find_first_of gives npos, and substr then keeps the whole
    // value.
    const std::string base = value.substr(0, value.find_first_of("_.@"));
    return base == "POSIX" ? "C" : base;
}

// What the catalogue reader takes from a language: en, or German ("").
std::string known(const std::string& lang) { return lang == "en" ? "en" : ""; }

uint32_t word(std::string_view mo, std::size_t at, bool swapped) {
    uint32_t w = 0;
    // A word that would run past the end reads as 0, so callers may read first and check bounds
    // later.
    if (at + 4 <= mo.size()) std::memcpy(&w, mo.data() + at, 4);
    return swapped ? __builtin_bswap32(w) : w;
}

// The string of the table at table_at, entry i: {length, offset}; none past the end.
std::string_view entry(std::string_view mo, uint32_t table_at, uint32_t i, bool swapped) {
    const std::size_t at = static_cast<std::size_t>(table_at) + 8 * static_cast<std::size_t>(i);
    const uint32_t length = word(mo, at, swapped), offset = word(mo, at + 4, swapped);
    // The offset is tested before the subtraction, which would otherwise wrap around for an offset
    // beyond the end.
    if (at + 8 > mo.size() || offset > mo.size() || length > mo.size() - offset) return {};
    return mo.substr(offset, length);
}

// The table's CP437 text as the catalogue's UTF-8 message id; control
// characters (the line breaks of the usage) stay as they are.
std::string as_utf8(std::string_view cp437) {
    std::string s;
    for (char c : cp437) {
        // The cast matters where char is signed: 84h would be negative there and pass as ASCII.
        if (static_cast<unsigned char>(c) < 0x80) s.push_back(c);
        else cp437_to_utf8(static_cast<unsigned char>(c), s);
    }
    return s;
}

// A catalogue's bytes; a file of more than a megabyte is none.
bool read_catalogue(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A file that did not open has failbit set, so neither good() nor eof() holds.
    return in.good() || in.eof() ? bytes.size() <= (1u << 20) : false;
}

}  // namespace

std::string wanted_language(const std::string& lc_all, const std::string& lc_messages, const std::string& lang,
                            const std::string& language) {
    const std::string& decides = !lc_all.empty() ? lc_all : !lc_messages.empty() ? lc_messages : lang;
    const std::string base = language_of(decides);
    if (base.empty() || base == "C") return "";
    for (std::size_t from = 0; from < language.size();) {
        std::size_t colon = language.find(':', from);
        if (colon == std::string::npos) colon = language.size();
        const std::string one = language_of(language.substr(from, colon - from));
        // The first en or de ends the search: "fr:en" skips fr and gives "en", while "de:en" gives
        // "" for German.
        if (one == "en" || one == "de") return known(one);
        from = colon + 1;
    }
    return known(base);
}

std::string wanted_language() {
    return wanted_language(env_value("LC_ALL"), env_value("LC_MESSAGES"), env_value("LANG"), env_value("LANGUAGE"));
}

std::vector<std::string> translations_from_mo(std::string_view mo) {
    const uint32_t magic = word(mo, 0, false);
    // The magic number read back to front means the file has the other byte order, so every later
    // word is swapped.
    const bool swapped = magic == 0xde120495u;
    if (!swapped && magic != 0x950412deu) return {};
    const uint32_t count = word(mo, 8, swapped), originals = word(mo, 12, swapped), translated = word(mo, 16, swapped);
    std::map<std::string_view, std::string_view> by_id;
    // Each entry takes 8 bytes, so the size bounds the loop even if a damaged count is huge.
    for (uint32_t i = 0; i < count && i < mo.size() / 8; ++i) by_id.emplace(entry(mo, originals, i, swapped), entry(mo, translated, i, swapped));
    std::vector<std::string> texts;
    for (const Message& m : message_table()) {
        const auto it = by_id.find(as_utf8(m.text));
        // An untranslated message still adds an empty string, keeping positions in step with the
        // table.
        texts.push_back(it == by_id.end() ? std::string() : to_cp437_if_utf8(std::string(it->second)));
    }
    return texts;
}

std::string catalogue_path(const std::string& language) {
    const std::string tail = "/" + language + "/LC_MESSAGES/regmill.mo";
    const std::string dir = fsplit(program_path()).dir;
    for (const std::string& at : {dir + "locale" + tail, dir + "../share/locale" + tail, REGMILL_LOCALEDIR + tail}) {
        struct stat st;
        if (stat(at.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return at;
    }
    return {};
}

void choose_message_language() {
    const std::string language = wanted_language();
    std::string path, bytes;
    if (!language.empty()) path = catalogue_path(language);
    if (path.empty() || !read_catalogue(path, bytes)) return set_translations({});
    set_translations(translations_from_mo(bytes));
}
