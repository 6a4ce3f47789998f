#ifndef __APPLE__

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/preferred_languages.h"

namespace bridge {
namespace {

struct Variable {
  const char* name;
  std::string_view value;
};

// The environment's value of `name` when it is set and not empty.
std::optional<std::string_view> non_empty_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string_view(value);
}

// The locale of messages: the first of LC_ALL, LC_MESSAGES and LANG that is
// set and not empty.
std::optional<Variable> messages_locale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (auto value = non_empty_variable(name)) return Variable{name, *value};
  }
  return std::nullopt;
}

// A POSIX locale name without its codeset and modifier: "ja_JP.UTF-8" and
// "sr_RS@latin" become "ja_JP" and "sr_RS".
std::string_view language_part(std::string_view locale) { return locale.substr(0, locale.find_first_of(".@")); }

bool names_no_language(std::string_view locale) {
  const auto language = language_part(locale);
  return language == "C" || language == "POSIX";
}

// One locale name as a language tag line; "C" and "POSIX" give nothing.
void append_entry(std::string_view entry, std::string& lines) {
  if (names_no_language(entry)) return;
  entry = language_part(entry);
  if (entry.empty()) return;
  lines.append(entry);
  lines.push_back('\n');
}

std::string assignment(const Variable& variable) {
  return std::string(variable.name) + "=\"" + std::string(variable.value) + "\"";
}

}  // namespace

// The languages in the order gettext consults them: every entry of LANGUAGE,
// then the locale of messages. Like gettext, a locale of messages that is C
// or POSIX means English, and LANGUAGE is not looked at then.
std::optional<std::string> preferred_languages_text() {
  const auto locale = messages_locale();
  if (locale && names_no_language(locale->value)) return std::string();
  std::string lines;
  if (auto language = non_empty_variable("LANGUAGE")) {
    std::string_view rest = *language;
    for (;;) {
      const auto colon = rest.find(':');
      append_entry(rest.substr(0, colon), lines);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  if (locale) append_entry(locale->value, lines);
  return lines;
}

std::string preferred_languages_origin() {
  const auto locale = messages_locale();
  if (locale && names_no_language(locale->value)) return assignment(*locale) + " (C and POSIX mean English)";
  const auto language = non_empty_variable("LANGUAGE");
  if (language && locale) return assignment({"LANGUAGE", *language}) + ", then " + assignment(*locale);
  if (language) return assignment({"LANGUAGE", *language});
  if (locale) return assignment(*locale);
  return "none of LANGUAGE, LC_ALL, LC_MESSAGES and LANG is set";
}

}  // namespace bridge

#endif  // !__APPLE__
