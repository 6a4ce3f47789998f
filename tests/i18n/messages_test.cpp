/*
 * Checks the compiled message catalogue and the function that fills its templates.
 * kMessageCatalogue must list its locale codes in a fixed order, and every entry must carry the
 * five keys in the order given by kKeyShapes. Each template is checked for its marker count, the
 * word MCP, valid UTF-8 and unwanted characters. The English and Chinese texts are compared
 * exactly. localized_message_for replaces every "{0}" and falls back when the locale or the key is
 * unknown.
 */
#include "i18n/messages.h"

#include <gtest/gtest.h>

#include "i18n/catalogue.h"
#include "json/utf8.h"

namespace bridge {
namespace {

// Counts non-overlapping matches by resuming the search just past each match: "{0}{0}" holds "{0}"
// twice.
std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Every locale's keys in catalogue order, with the number of "{0}" markers
// each template carries.
struct KeyShape {
  // The key expected at this position in every locale's messages array.
  std::string_view key;
  // How many "{0}" markers the template for this key must carry.
  std::size_t markers;
};
// Position matters: entry k is compared with messages[k] of every locale.
constexpr KeyShape kKeyShapes[] = {
    {"not_configured", 0},    {"connection_failed", 1}, {"not_responding", 2},
    {"too_many_requests", 0}, {"reply_too_large", 1},
};

TEST(MessageCatalogue, LocalesInOrderEachWithTheFiveKeys) {
  const char* const codes[] = {"en", "zh-TW", "ar", "bn", "fa", "fil", "hi", "id", "ja", "ko", "mr",
                               "ms", "pa",    "ru", "ta", "te", "th",  "tr", "ur", "vi", "zh-CN"};
  // Both sizes are asserted first, so the loop's indexing of codes and kKeyShapes stays within
  // bounds.
  ASSERT_EQ(std::size(codes), kMessageCatalogue.size());
  ASSERT_EQ(std::size(kKeyShapes), kCatalogueKeyCount);
  for (std::size_t i = 0; i < kMessageCatalogue.size(); ++i) {
    const auto& entry = kMessageCatalogue[i];
    EXPECT_EQ(entry.code, codes[i]);
    for (std::size_t k = 0; k < kCatalogueKeyCount; ++k) {
      EXPECT_EQ(entry.messages[k].key, kKeyShapes[k].key) << entry.code;
    }
  }
}

TEST(MessageCatalogue, EveryTemplateKeepsMcpAndItsMarkers) {
  // Direction and other invisible format characters that would surround the
  // markers in right-to-left texts: LRM, RLM, ALM, embeddings and isolates.
  const std::string_view invisible[] = {"\u200E", "\u200F", "\u061C", "\u202A", "\u202B", "\u202C",
                                        "\u202D", "\u202E", "\u2066", "\u2067", "\u2068", "\u2069"};
  for (const auto& entry : kMessageCatalogue) {
    for (std::size_t i = 0; i < kCatalogueKeyCount; ++i) {
      const auto& message = entry.messages[i];
      SCOPED_TRACE(std::string(entry.code) + " " + std::string(kKeyShapes[i].key));
      // front() and back() further down need a non-empty view, so an empty template is reported
      // and skipped.
      if (message.text.empty()) {
        ADD_FAILURE() << "no template";
        continue;
      }
      EXPECT_EQ(count_of(message.text, "{0}"), kKeyShapes[i].markers) << message.text;
      // Counting bare "{" catches any brace that is not part of a marker: a template holding "{0}"
      // and "{1}" would give 1 here and 2 there.
      EXPECT_EQ(count_of(message.text, "{"), kKeyShapes[i].markers) << "stray brace: " << message.text;
      EXPECT_GE(count_of(message.text, "MCP"), 1u) << message.text;
      EXPECT_TRUE(is_valid_utf8(message.text));
      EXPECT_EQ(message.text.find('\n'), std::string_view::npos);
      EXPECT_NE(message.text.front(), ' ');
      EXPECT_NE(message.text.back(), ' ');
      // These characters must not appear anywhere in a template, for every locale including
      // right-to-left ones.
      for (auto mark : invisible) EXPECT_EQ(message.text.find(mark), std::string_view::npos) << message.text;
    }
  }
}

TEST(MessageCatalogue, EnglishAndChineseTemplatesAreExact) {
  struct Case {
    const char* locale;
    const char* key;
    const char* text;
  };
  const Case cases[] = {
      {"en", "not_configured", "MCP is not enabled or the access credentials are invalid"},
      {"en", "connection_failed", "MCP connection failed ({0})"},
      {"en", "not_responding",
       "{0} is not responding. Open {0}, make sure you're signed in and MCP is turned on in Settings, then try "
       "again."},
      {"en", "too_many_requests", "MCP bridge is busy with too many requests. Try again in a moment."},
      {"en", "reply_too_large", "The app's reply is too large for MCP (over {0} MiB)."},
      {"zh-CN", "not_configured", "MCP 未开启或访问凭证无效"},
      {"zh-CN", "connection_failed", "MCP 连接失败（{0}）"},
      {"zh-CN", "not_responding", "{0} 没有响应。请打开 {0}，确认已登录并在设置里开启 MCP 后重试。"},
      {"zh-CN", "too_many_requests", "MCP 桥接器因请求过多而繁忙。请稍后再试。"},
      {"zh-CN", "reply_too_large", "应用的响应过大，无法通过 MCP 传输（超过 {0} MiB）。"},
      {"zh-TW", "not_configured", "MCP 未開啟或存取憑證無效"},
      {"zh-TW", "connection_failed", "MCP 連線失敗（{0}）"},
      {"zh-TW", "not_responding", "{0} 沒有回應。請開啟 {0}，確認已登入並在設定中開啟 MCP 後重試。"},
      {"zh-TW", "too_many_requests", "MCP 橋接器因請求過多而忙碌。請稍後再試。"},
      {"zh-TW", "reply_too_large", "應用程式的回應過大，無法透過 MCP 傳輸（超過 {0} MiB）。"},
  };
  for (const auto& c : cases) {
    // Passing "{0}" as the argument writes each marker back unchanged, so the template is compared
    // exactly as stored.
    EXPECT_EQ(localized_message_for(c.locale, c.key, "{0}"), c.text) << c.locale << " " << c.key;
  }
}

TEST(LocalizedMessage, FillsTheArgumentAndFallsBack) {
  struct Case {
    const char* desc;
    const char* locale;
    const char* key;
    const char* argument;
    const char* expected;
  };
  // Both markers receive the same argument. An inserted argument is not scanned again, so "{0}{0"
  // appears literally. An unknown locale, or one differing only in case, falls back to English. A
  // key unknown everywhere is itself used as the template: "mystery {0} key {0}" with "x" becomes
  // "mystery x key x".
  const Case cases[] = {
      {"both markers replaced", "en", "not_responding", "Vantelo VIP",
       "Vantelo VIP is not responding. Open Vantelo VIP, make sure you're signed in and MCP is turned on in "
       "Settings, then try again."},
      {"size limit filled in", "en", "reply_too_large", "16", "The app's reply is too large for MCP (over 16 MiB)."},
      {"empty argument", "en", "connection_failed", "", "MCP connection failed ()"},
      {"argument not scanned again", "en", "connection_failed", "{0}{0", "MCP connection failed ({0}{0)"},
      {"no marker, argument ignored", "en", "not_configured", "401",
       "MCP is not enabled or the access credentials are invalid"},
      {"traditional Chinese", "zh-TW", "connection_failed", "401", "MCP 連線失敗（401）"},
      {"locale not in the catalogue", "pt", "connection_failed", "500", "MCP connection failed (500)"},
      {"codes compare case-sensitively", "ZH-TW", "connection_failed", "500", "MCP connection failed (500)"},
      {"key unknown everywhere", "ja", "mystery {0} key {0}", "x", "mystery x key x"},
      {"right-to-left text", "ar", "connection_failed", "503", "فشل اتصال MCP (503)"},
  };
  for (const auto& c : cases) EXPECT_EQ(localized_message_for(c.locale, c.key, c.argument), c.expected) << c.desc;
}

}  // namespace
}  // namespace bridge
