// The user's preferred languages, as the platform lists them.
#pragma once

#include <optional>
#include <string>

namespace bridge {

// The preferred languages as lines of text, most preferred first (macOS: the
// output of "/usr/bin/defaults read -g AppleLanguages"; Linux: the entries of
// LANGUAGE, then the first of LC_ALL, LC_MESSAGES, LANG, unless that one
// names the C or POSIX locale, which means English). Nothing when the list
// cannot be had.
std::optional<std::string> preferred_languages_text();

// Where that list comes from, for a person: "LANG=\"C.UTF-8\" (C and POSIX
// mean English)", "LANGUAGE=\"ja:en\"", "the system's preferred languages".
std::string preferred_languages_origin();

}  // namespace bridge
