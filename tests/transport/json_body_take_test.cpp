// take_json_body_messages against the straightforward path of the response
// decoder: decode the body as UTF-8 with replacement, parse it, write each
// message again.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "json/parser.h"
#include "json/utf8.h"
#include "json/writer.h"
#include "transport/json_body.h"

namespace bridge {
namespace {

using Messages = std::optional<std::vector<std::string>>;

// Reference path. The body is repaired to valid UTF-8 first, then parsed, then each top-level
// array element, or the single value, is written again with to_json. nullopt means the text did
// not parse even after the repair.
Messages decode_parse_write(std::string body) {
  make_valid_utf8(body);
  const std::optional<JsonValue> value = parse_json(body);
  if (!value) return std::nullopt;
  std::vector<std::string> texts;
  if (value->is_array()) {
    for (const JsonValue& item : value->items()) texts.push_back(to_json(item));
  } else {
    texts.push_back(to_json(*value));
  }
  return texts;
}

// What the response decoder does with a complete body.
Messages take_with_retry(std::string body) {
  // The first attempt works on the raw bytes. Only a failure on a body with invalid UTF-8 leads to
  // a repair and one retry, so a failure on valid text such as "hello" stays nullopt.
  Messages messages = take_json_body_messages(body);
  if (!messages && !is_valid_utf8(body)) {
    make_valid_utf8(body);
    messages = take_json_body_messages(body);
  }
  return messages;
}

// A compact object of over a megabyte must come back as one message that reuses the body's
// storage. The data pointer matches the one taken before the call, and the body is left empty
// because its buffer was moved out.
TEST(JsonBodyTake, CompactBodyBecomesTheMessageWithoutACopy) {
  std::string body = R"({"jsonrpc":"2.0","id":1,"result":{"text":")" + std::string(1 << 20, 'A') + R"("}})";
  const std::string expected = body;
  const char* bytes = body.data();
  const Messages messages = take_json_body_messages(body);
  ASSERT_TRUE(messages);
  ASSERT_EQ(messages->size(), 1u);
  EXPECT_EQ(messages->front(), expected);
  EXPECT_EQ(messages->front().data(), bytes);  // the same buffer, moved
  EXPECT_TRUE(body.empty());
}

// The 0xFF byte makes the take fail. The body must then be unchanged, because take_with_retry
// repairs and retries that same string.
TEST(JsonBodyTake, FailureLeavesTheBodyAsItWas) {
  std::string body = "{\"a\":\"\xFF\"}";
  EXPECT_EQ(take_json_body_messages(body), std::nullopt);
  EXPECT_EQ(body, "{\"a\":\"\xFF\"}");
}

struct TakeCase {
  const char* desc;
  std::string body;
};

// Each case compares the take-and-retry path with the reference. The cases cover white space that
// forces a rewrite, escapes that are kept or rewritten, lenient numbers, top-level arrays, invalid
// UTF-8 inside and outside strings, and texts that do not parse.
TEST(JsonBodyTake, AgreesWithDecodingParsingAndWriting) {
  const TakeCase cases[] = {
      {"compact object", R"({"a":[1,2.50,"x"],"b":null})"},
      {"white space around", " \r\n{\"a\":1}\n"},
      {"white space inside", R"({"a" : [ 1 , 2 ]})"},
      {"white space at the very end of a long compact run", R"({"a":")" + std::string(5000, 'x') + "\"} "},
      {"escape rewritten in the middle", R"({"a":"\u0041","b":"c"})"},
      {"kept escapes stay a run", R"({"a":"\n\"\\\t\r"})"},
      {"escape written longer", R"({"a":"\b"})"},
      {"lenient number", R"({"a":007,"b":-.5})"},
      {"top-level array", R"([{"id":1},{"id":2}])"},
      {"top-level array with spaces", R"( [ {"id":1} , 2 ] )"},
      {"empty array", "[]"},
      {"scalar", "\"text\""},
      {"invalid UTF-8 inside a string is replaced", "{\"a\":\"x\xFFy\"}"},
      {"invalid UTF-8 inside an array element", "[\"\xC3\",1]"},
      {"invalid UTF-8 outside strings", "{\"a\":1}\xFF"},
      {"not JSON", "hello"},
      {"cut short", R"({"a":"b)"},
      {"two values", "{} {}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desc);
    EXPECT_EQ(take_with_retry(c.body), decode_parse_write(c.body));
  }
}

// Random bodies: compact or spaced values, escapes, raw UTF-8 both valid and
// broken, top-level arrays, and a share of broken texts.
std::string random_value(std::mt19937& random, int depth) {
  // The scalars mix valid literals, lenient numbers, simple and surrogate escapes (including a
  // lone surrogate), and strings with valid or broken raw bytes.
  static const char* const kScalars[] = {
      "null", "true", "1", "-0.5", "007", "1e5", R"("plain")", R"("\u00e9")", R"("\n\t")", R"("\/")",
      "\"caf\xC3\xA9\"", "\"bad\xFF\"", "\"cut\xE2\x82\"", R"("\ud83d\ude00")", R"("\ud800")", R"("\b")",
  };
  // Empty entries are listed several times, so most separators come out compact.
  static const char* const kSpaces[] = {"", "", "", "", " ", "\n", "\t "};
  auto pick = [&](const auto& list) { return std::string(list[random() % std::size(list)]); };
  // A scalar is returned past depth 3 or on one draw in three, so at most four containers nest.
  if (depth > 3 || random() % 3 == 0) return pick(kScalars);
  const bool object = random() % 2 == 0;
  std::string text = object ? "{" : "[";
  const int count = static_cast<int>(random() % 4);
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += pick(kSpaces) + "," + pick(kSpaces);
    // When the first draw is a string, the key is a second, independent draw, which may be a
    // non-string scalar. Otherwise the key is "k".
    if (object) text += pick(kScalars).front() == '"' ? pick(kScalars) : R"("k")";
    if (object) text += pick(kSpaces) + ":" + pick(kSpaces);
    text += random_value(random, depth + 1);
  }
  return text + pick(kSpaces) + (object ? "}" : "]");
}

TEST(JsonBodyTake, AgreesWithDecodingParsingAndWritingOnRandomBodies) {
  // The fixed seed makes every run see the same 20000 bodies.
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    std::string body = random_value(random, 0);
    // About one body in six gets a leading space. Independently, about one in six gets a single
    // byte from the literal inserted anywhere, including at the end.
    if (random() % 6 == 0) body = " " + body;
    if (random() % 6 == 0) body.insert(random() % (body.size() + 1), 1, "{}[],:\" \xFF"[random() % 10]);
    // The trace prints the body, and ASSERT stops at the first mismatch.
    SCOPED_TRACE(body);
    ASSERT_EQ(take_with_retry(body), decode_parse_write(body));
  }
}

}  // namespace
}  // namespace bridge
