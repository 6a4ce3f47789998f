// The five messages the user reads ("not_configured", "connection_failed",
// "not_responding", "too_many_requests", "reply_too_large"), in the user's
// preferred language out of 21 locales.
// The language is looked up afresh on every call; nothing is remembered.
#pragma once

#include <string>
#include <string_view>

namespace bridge {

// The template for `key` in the user's locale (English when the locale or the
// key is missing; the key itself when English lacks it too), with every "{0}"
// replaced by `argument`.
std::string localized_message(std::string_view key, std::string_view argument);
std::string localized_message_for(std::string_view locale, std::string_view key, std::string_view argument);

// The user's locale code, for example "en", "zh-TW" or "fil".
std::string detect_locale();
// The locale code from the text of a preferred-language list (one entry per
// line, in the form the platform prints it).
std::string locale_from_language_list(std::string_view text);

}  // namespace bridge
