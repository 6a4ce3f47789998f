// The built-in catalogue of user-facing messages: 21 locales, each with the
// same three keys in the same order ("not_configured", "connection_failed",
// "not_responding"). Templates are UTF-8; "{0}" marks where the argument goes
// (none in "not_configured", one in "connection_failed", two in
// "not_responding"). Constant data: any thread may read it at any time.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace bridge {

struct CatalogueMessage {
  std::string_view key;
  std::string_view text;
};

inline constexpr std::size_t kCatalogueKeyCount = 3;
inline constexpr std::size_t kCatalogueLocaleCount = 21;

struct LocaleEntry {
  std::string_view code;
  std::array<CatalogueMessage, kCatalogueKeyCount> messages;
};

using MessageCatalogue = std::array<LocaleEntry, kCatalogueLocaleCount>;

// In catalogue order: "en" first, "zh-CN" last.
extern const MessageCatalogue kMessageCatalogue;

}  // namespace bridge
