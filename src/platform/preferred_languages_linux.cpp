#ifndef __APPLE__

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/preferred_languages.h"

namespace bridge {
namespace {

// The environment's value of `name` when it is set and not empty.
std::optional<std::string_view> non_empty_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string_view(value);
}

// One POSIX locale name as a language tag line: "ja_JP.UTF-8" and
// "sr_RS@latin" lose their codeset and modifier; "C" and "POSIX" name no
// language and give nothing.
void append_entry(std::string_view entry, std::string& lines) {
  entry = entry.substr(0, entry.find_first_of(".@"));
  if (entry.empty() || entry == "C" || entry == "POSIX") return;
  lines.append(entry);
  lines.push_back('\n');
}

}  // namespace

// The languages in the order gettext consults them: every entry of LANGUAGE,
// then the locale of messages (LC_ALL, else LC_MESSAGES, else LANG).
std::optional<std::string> preferred_languages_text() {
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
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (auto locale = non_empty_variable(name)) {
      append_entry(*locale, lines);
      break;
    }
  }
  return lines;
}

}  // namespace bridge

#endif  // !__APPLE__
