// From the platform's list of preferred languages to one catalogue locale
// code: the first usable line of the list, lower-cased, reduced to its
// language subtag, with the Chinese scripts and regions and two legacy codes
// mapped onto the catalogue's codes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unicode_space.h"
#include "i18n/messages.h"
#include "json/utf8.h"
#include "platform/preferred_languages.h"

namespace bridge {
namespace {

constexpr std::string_view kFallbackLanguage = "en";

// The language text of one line of the list, or nothing when the line holds
// none (blank, only punctuation, or an array bracket line).
std::optional<std::string_view> language_of_line(std::string_view line) {
  line = trim_unicode_whitespace(line);
  while (line.ends_with(',')) line.remove_suffix(1);
  while (line.starts_with('"')) line.remove_prefix(1);
  while (line.ends_with('"')) line.remove_suffix(1);
  if (line.empty() || line.front() == '(' || line.front() == ')') return std::nullopt;
  return line;
}

std::string first_language(std::string_view list) {
  while (!list.empty()) {
    auto end = list.find('\n');
    auto line = list.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (auto language = language_of_line(line)) return std::string(*language);
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return std::string(kFallbackLanguage);
}

// Lower case for language tags. ASCII letters, plus the one other character
// whose lower case is ASCII (U+212A KELVIN SIGN, lower case "k"); any other
// character stays as it is, since it cannot make a tag match the catalogue.
std::string to_lower(std::string_view text) {
  constexpr std::string_view kKelvinSign = "\xE2\x84\xAA";
  std::string lowered;
  lowered.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i).starts_with(kKelvinSign)) {
      lowered += 'k';
      i += kKelvinSign.size() - 1;
      continue;
    }
    const char c = text[i];
    lowered += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return lowered;
}

std::vector<std::string_view> subtags_of(std::string_view tag) {
  std::vector<std::string_view> subtags;
  std::size_t start = 0;
  for (;;) {
    const auto end = tag.find_first_of("-_", start);
    subtags.push_back(tag.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return subtags;
    start = end + 1;
  }
}

bool names_traditional_chinese(std::string_view subtag) {
  return subtag == "hant" || subtag == "tw" || subtag == "hk" || subtag == "mo";
}

std::string locale_of_language_text(std::string_view text) {
  const std::string tag = to_lower(text);
  const auto subtags = subtags_of(tag);
  const std::string_view language = subtags.front();
  if (language.size() != 2) return std::string(language);
  if (language == "zh") {
    for (auto subtag : subtags) {
      if (names_traditional_chinese(subtag)) return "zh-TW";
    }
    return "zh-CN";
  }
  if (language == "tl") return "fil";
  if (language == "in") return "id";
  return std::string(language);
}

}  // namespace

std::string locale_from_language_list(std::string_view text) {
  return locale_of_language_text(first_language(decode_utf8_lossy(text)));
}

std::string detect_locale() {
  const auto list = preferred_languages_text();
  if (!list) return locale_of_language_text(kFallbackLanguage);
  return locale_from_language_list(*list);
}

}  // namespace bridge
