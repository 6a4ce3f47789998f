// The built-in catalogue of user-facing messages: 21 locales, each with the
// same five keys in the same order ("not_configured", "connection_failed",
// "not_responding", "too_many_requests", "reply_too_large"). Templates are
// UTF-8; "{0}" marks where the argument goes (none in "not_configured" and
// "too_many_requests", one in "connection_failed", two in "not_responding",
// one in "reply_too_large", where it is the size limit in whole MiB).
// Constant data: any thread may read it at any time.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace bridge {

struct CatalogueMessage {
  std::string_view key;
  std::string_view text;
};

inline constexpr std::size_t kCatalogueKeyCount = 5;
inline constexpr std::size_t kCatalogueLocaleCount = 21;

struct LocaleEntry {
  std::string_view code;
  std::array<CatalogueMessage, kCatalogueKeyCount> messages;
};

using MessageCatalogue = std::array<LocaleEntry, kCatalogueLocaleCount>;

// In catalogue order: "en" first, "zh-CN" last.
extern const MessageCatalogue kMessageCatalogue;

}  // namespace bridge
