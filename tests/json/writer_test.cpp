/*
 * Checks JSON writing. String escaping is tested against a fixed table and at every offset of runs
 * up to 140 bytes. Further tests cover appending to a buffer, writing each kind, key sorting in
 * canonical_text and a parse-then-write round trip. The offset test feeds each written string back
 * through parse_json, so escaping and parsing must undo each other. Compact output keeps members
 * as stored; canonical output sorts keys by bytes at every depth and keeps equal keys in their
 * relative order.
 */
#include "json/writer.h"

#include <gtest/gtest.h>

#include <string>

#include "json/parser.h"

namespace bridge {
namespace {

using namespace std::string_literals;

TEST(WriteJsonString, EscapesOnlyWhatItMust) {
  const struct {
    const char* desc;
    std::string text;
    std::string written;
  } cases[] = {
      {"empty", "", R"("")"},
      {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
      {"short escapes", "\n\r\t", R"("\n\r\t")"},
      {"NUL", "\0"s, R"("\u0000")"},
      {"backspace and form feed as \\u", "\b\f", R"("\u0008\u000c")"},
      {"other controls lower-case hex", "\x01\x1B\x1F", R"("\u0001\u001b\u001f")"},
      {"slash and DEL raw", "/\x7F", "\"/\x7F\""},
      {"U+2028 and U+2029 raw", "\xE2\x80\xA8\xE2\x80\xA9", "\"\xE2\x80\xA8\xE2\x80\xA9\""},
      {"astral character raw", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"mix from the listed example", "\0\t\x1F/\xE2\x80\xA8"s, "\"\\u0000\\t\\u001f/\xE2\x80\xA8\""},
      {"escape after a long plain run", std::string(37, 'x') + "\"" + std::string(9, 'y'),
       "\"" + std::string(37, 'x') + "\\\"" + std::string(9, 'y') + "\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desc);
    // Starts empty because write_json_string appends to whatever the buffer holds.
    std::string out;
    write_json_string(c.text, out);
    EXPECT_EQ(out, c.written);
  }
}

// The string scan works on blocks of 16 and 64 bytes; a byte that needs
// escaping must be found at every offset of a run, before and after the
// block edges, and the text must read back unchanged.
TEST(WriteJsonString, FindsEscapesAtEveryOffsetOfLongRuns) {
  const struct {
    std::string special;
    std::string escaped;
  } specials[] = {{"\"", "\\\""}, {"\\", "\\\\"}, {"\n", "\\n"}, {"\x01", "\\u0001"}, {"\x1F", "\\u001f"}};
  // Five specials times lengths 1 to 140, each at every offset, makes 5 × 9870 = 49,350 strings.
  // Because 140 exceeds two 64-byte blocks, the special byte also lands in the tail after the
  // second block.
  for (const auto& s : specials) {
    for (std::size_t length = 1; length <= 140; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        // For example, length 3 at offset 1 gives "a", then the special, then "b".
        const std::string text = std::string(at, 'a') + s.special + std::string(length - at - 1, 'b');
        std::string out;
        write_json_string(text, out);
        ASSERT_EQ(out, "\"" + std::string(at, 'a') + s.escaped + std::string(length - at - 1, 'b') + "\"")
            << "offset " << at << " of " << length;
        const auto back = parse_json(out);
        ASSERT_TRUE(back.has_value()) << "offset " << at << " of " << length;
        // The parsed text must be the original bytes, so each escape decodes back to the byte it
        // stands for.
        ASSERT_EQ(back->text(), text);
      }
    }
  }
}

TEST(WriteJson, AppendsWithoutClearing) {
  std::string out = "prefix:";
  // Both calls add to the existing text, with no clearing and no separator between the two values.
  write_json(make_string("x"), out, false);
  write_json(JsonValue::object(), out, true);
  EXPECT_EQ(out, R"(prefix:"x"{})");
}

TEST(WriteJson, WritesEveryKind) {
  const JsonValue value = make_object({
      {"n", JsonValue::null()},
      {"t", JsonValue::boolean(true)},
      {"f", JsonValue::boolean(false)},
      {"num", JsonValue::number_text("-0")},
      {"s", make_string("")},
      {"a", JsonValue::array()},
      {"o", JsonValue::object()},
      {"", JsonValue::array({make_number(1), JsonValue::number_text("1E+5"), JsonValue::number_text("1e400")})},
  });
  // Number texts such as -0, 1E+5 and 1e400 are written exactly as stored, with no reformatting or
  // range check. The empty key is written as "".
  EXPECT_EQ(to_json(value), R"({"n":null,"t":true,"f":false,"num":-0,"s":"","a":[],"o":{},"":[1,1E+5,1e400]})");
}

// Byte order puts upper-case before lower-case and a prefix before longer keys. UTF-8 lead bytes
// are above every ASCII byte, so the non-ASCII key sorts after z. Arrays keep their element order,
// and number texts such as 1 and 1.0 stay as written.
TEST(WriteJson, OrdersKeysOnlyWhenSorting) {
  const struct {
    const char* desc;
    std::string input;
    std::string compact;
    std::string canonical;
  } cases[] = {
      {"nested objects sorted at every depth, arrays kept",
       R"({"b":1,"a":[{"d":1,"c":2},3,2]})",
       R"({"b":1,"a":[{"d":1,"c":2},3,2]})",
       R"({"a":[{"c":2,"d":1},3,2],"b":1})"},
      {"byte order: empty, B, a, ab", R"({"ab":0,"a":0,"B":0,"":0})", R"({"ab":0,"a":0,"B":0,"":0})",
       R"({"":0,"B":0,"a":0,"ab":0})"},
      {"equal keys keep their relative order", R"({"b":1,"a":2,"b":3})", R"({"b":1,"a":2,"b":3})",
       R"({"a":2,"b":1,"b":3})"},
      {"non-ASCII keys after ASCII ones", "{\"\xC3\xA9\":1,\"z\":2}", "{\"\xC3\xA9\":1,\"z\":2}",
       "{\"z\":2,\"\xC3\xA9\":1}"},
      {"number texts compared as text", R"([1,1.0])", R"([1,1.0])", R"([1,1.0])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desc);
    const auto value = parse_json(c.input);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(to_json(*value), c.compact);
    EXPECT_EQ(canonical_text(*value), c.canonical);
    // Sorting writes in a different order but leaves the value itself alone.
    EXPECT_EQ(to_json(*value), c.compact);
  }
}

TEST(WriteJson, RoundTripDropsOnlyWhitespaceAndEscapes) {
  const auto value = parse_json(R"({"name": "caf\u00e9", "n": 1.50, "list": [1E+5, -0]})");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(to_json(*value), "{\"name\":\"caf\xC3\xA9\",\"n\":1.50,\"list\":[1E+5,-0]}");
}

}  // namespace
}  // namespace bridge
