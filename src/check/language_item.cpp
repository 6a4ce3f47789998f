/*
 * Reports the locale that detect_locale picks and whether kMessageCatalogue has an entry with
 * exactly that code. A locale without an entry is only a Note, because the messages then fall back
 * to English.
 */
#include "check/language_item.h"

#include <algorithm>

#include "i18n/catalogue.h"
#include "i18n/messages.h"
#include "platform/preferred_languages.h"

namespace bridge {
namespace {

// Compares whole codes: a locale matches only an entry with the very same text, with no fallback
// to a shorter code.
bool in_catalogue(std::string_view locale) {
  return std::any_of(kMessageCatalogue.begin(), kMessageCatalogue.end(),
                     [&](const LocaleEntry& entry) { return entry.code == locale; });
}

}  // namespace

CheckLine language_line() {
  const std::string locale = detect_locale();
  const std::string origin = "from " + preferred_languages_origin();
  if (in_catalogue(locale)) return {Verdict::Ok, "language", locale + ", " + origin};
  return {Verdict::Note, "language",
          "\"" + locale + "\" has no messages of its own, so they are in English (" + origin + ")"};
}

}  // namespace bridge
