// Fuzz target for language detection and the message catalogue:
// locale_from_language_list on arbitrary text (as the platform's list of
// preferred languages), then localized_message_for with that locale, each of
// the five keys and an argument from the input. Checks:
//   - the locale code is valid UTF-8 (it is only looked up in the catalogue,
//     never written anywhere, so any text is harmless);
//   - a locale outside the catalogue gives exactly the English texts;
//   - each message is its template with the argument at every marker (none,
//     one, two, none, one: "not_configured", "connection_failed",
//     "not_responding", "too_many_requests", "reply_too_large"), and with an
//     empty argument no "{0}" is left;
//   - an unknown key comes back as itself with its markers filled in.
// Any violation aborts.
//
// Input layout: the argument, a NUL byte, then the language list (without a
// NUL, the whole input is the list and the argument is "Vantelo VIP").
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "i18n/catalogue.h"
#include "i18n/messages.h"
#include "json/utf8.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::size_t count_of(std::string_view text, std::string_view piece) {
  if (piece.empty()) return 0;
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + piece.size())) {
    ++count;
  }
  return count;
}

bool is_catalogue_key(std::string_view key) {
  for (const auto& message : bridge::kMessageCatalogue[0].messages) {
    if (message.key == key) return true;
  }
  return false;
}

bool in_catalogue(std::string_view code) {
  for (const auto& entry : bridge::kMessageCatalogue) {
    if (entry.code == code) return true;
  }
  return false;
}

// The template of message `k` in the catalogue row of `code`.
std::string_view template_for(std::string_view code, std::size_t k) {
  for (const auto& entry : bridge::kMessageCatalogue) {
    if (entry.code == code) return entry.messages[k].text;
  }
  std::abort();
}

// The argument at the position of each marker, found by walking the template
// and the message side by side.
bool filled_in(std::string_view templ, std::string_view message, std::string_view argument) {
  for (;;) {
    const std::size_t marker = templ.find("{0}");
    const std::string_view literal = templ.substr(0, marker);
    if (message.substr(0, literal.size()) != literal) return false;
    message.remove_prefix(literal.size());
    if (marker == std::string_view::npos) return message.empty();
    if (message.substr(0, argument.size()) != argument) return false;
    message.remove_prefix(argument.size());
    templ.remove_prefix(marker + 3);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t separator = input.find('\0');
  const std::string_view argument = separator == std::string_view::npos ? "Vantelo VIP" : input.substr(0, separator);
  const std::string_view list = separator == std::string_view::npos ? input : input.substr(separator + 1);

  const std::string locale = bridge::locale_from_language_list(list);
  check(bridge::is_valid_utf8(locale));

  const bool known = in_catalogue(locale);
  constexpr std::size_t kMarkers[] = {0, 1, 2, 0, 1};
  static_assert(std::size(kMarkers) == bridge::kCatalogueKeyCount);
  for (std::size_t k = 0; k < bridge::kCatalogueKeyCount; ++k) {
    const std::string_view key = bridge::kMessageCatalogue[0].messages[k].key;
    const std::string message = bridge::localized_message_for(locale, key, argument);
    if (!known) check(message == bridge::localized_message_for("en", key, argument));
    const std::string_view templ = template_for(known ? locale : "en", k);
    check(count_of(templ, "{0}") == kMarkers[k]);
    check(filled_in(templ, message, argument));
    check(bridge::localized_message_for(locale, key, "").find("{0}") == std::string::npos);
  }

  // An unknown key: the key itself is the template.
  const std::string_view unknown_key = list.substr(0, 64);
  if (!is_catalogue_key(unknown_key)) {
    check(filled_in(unknown_key, bridge::localized_message_for(locale, unknown_key, argument), argument));
  }
  return 0;
}
