// The language of the messages: a gettext catalogue (.mo) of the message
// table, chosen from the environment's variables themselves, so that it
// does not depend on the locales a machine has generated.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The language the variables ask for, "en" or "" (German, the table's own):
// the first of LC_ALL, LC_MESSAGES and LANG that is set decides (C, POSIX
// or unset: German); where that is not C, LANGUAGE's first entry of a
// language there is (en, de) comes before it.
std::string wanted_language(const std::string& lc_all, const std::string& lc_messages, const std::string& lang,
                            const std::string& language);
std::string wanted_language();  // from the environment

// The translations of a catalogue's bytes for the message table, in its
// order and in code page 437; empty where it has none. Not a catalogue: none.
std::vector<std::string> translations_from_mo(std::string_view mo);

// The catalogue of language for the program: beside the uninstalled program
// (its build folder), else in the installed locale folder.
std::string catalogue_path(const std::string& language);

// Sets the messages' language from the environment; a catalogue that is not
// there leaves them German.
void choose_message_language();
