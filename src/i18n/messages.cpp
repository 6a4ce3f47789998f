#include "i18n/messages.h"

#include "i18n/catalogue.h"

namespace bridge {
namespace {

constexpr std::string_view kMarker = "{0}";

const LocaleEntry* find_locale(std::string_view code) {
  for (const auto& entry : kMessageCatalogue) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

const std::string_view* find_template(const LocaleEntry* entry, std::string_view key) {
  if (entry == nullptr) return nullptr;
  for (const auto& message : entry->messages) {
    if (message.key == key) return &message.text;
  }
  return nullptr;
}

// Every "{0}", left to right and without overlaps, becomes `argument`; the
// inserted text is not scanned again.
std::string fill_in(std::string_view text, std::string_view argument) {
  std::string result;
  result.reserve(text.size() + argument.size());
  for (;;) {
    const auto marker = text.find(kMarker);
    result.append(text.substr(0, marker));
    if (marker == std::string_view::npos) return result;
    result.append(argument);
    text.remove_prefix(marker + kMarker.size());
  }
}

}  // namespace

std::string localized_message_for(std::string_view locale, std::string_view key, std::string_view argument) {
  const std::string_view* text = find_template(find_locale(locale), key);
  if (text == nullptr) text = find_template(find_locale("en"), key);
  return fill_in(text != nullptr ? *text : key, argument);
}

std::string localized_message(std::string_view key, std::string_view argument) {
  return localized_message_for(detect_locale(), key, argument);
}

}  // namespace bridge
