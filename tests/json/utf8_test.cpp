#include "json/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace bridge {
namespace {

using namespace std::string_literals;

const std::string kFffd = "\xEF\xBF\xBD";

TEST(Utf8, ReplacesEachMaximalInvalidSubpart) {
  const struct {
    const char* desc;
    std::string bytes;
    std::string decoded;
  } cases[] = {
      {"empty", "", ""},
      {"ASCII with NUL", "a\0b"s, "a\0b"s},
      {"valid one to four bytes", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"boundaries U+007F U+0080 U+07FF U+0800 U+FFFF U+10000 U+10FFFF",
       "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {"truncated four-byte then A", "\xF0\x9F\x98" "A", kFffd + "A"},
      {"truncated three-byte at the end", "x\xE2\x82", "x" + kFffd},
      {"lone continuation bytes", "\x80\xBF", kFffd + kFffd},
      {"overlong NUL", "\xC0\x80", kFffd + kFffd},
      {"overlong three-byte", "\xE0\x80\x80", kFffd + kFffd + kFffd},
      {"overlong four-byte", "\xF0\x80\x80\x80", kFffd + kFffd + kFffd + kFffd},
      {"encoded surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
      {"F5 and FF lead bytes", "\xF5\xFF", kFffd + kFffd},
      {"lead byte before ASCII", "\xC3" "A\xE2\x82" "B", kFffd + "A" + kFffd + "B"},
      {"two truncated sequences in a row", "\xE2\x82\xE2\x82\xAC", kFffd + "\xE2\x82\xAC"},
      {"invalid byte after a long ASCII run", std::string(21, 'a') + "\xFF" + std::string(9, 'b'),
       std::string(21, 'a') + kFffd + std::string(9, 'b')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desc);
    EXPECT_EQ(decode_utf8_lossy(c.bytes), c.decoded);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.decoded);
    EXPECT_TRUE(is_valid_utf8(c.decoded));
    std::string in_place = c.bytes;
    make_valid_utf8(in_place);
    EXPECT_EQ(in_place, c.decoded);
  }
}

}  // namespace
}  // namespace bridge
