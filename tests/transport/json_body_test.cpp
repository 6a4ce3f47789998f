/*
 * Checks json_body_messages against a reference built from parse_json and to_json. A top-level
 * array gives one text per element, any other value gives one text, and a body that does not parse
 * gives nullopt. Hand-written examples pin the compact output, and edge-case lists and nesting
 * around kMaxJsonDepth probe the parser's limits. A seeded generator supplies valid, mutated and
 * array-wrapped texts. Every comparison goes through expect_same_as_parser, which shows the body
 * with non-printable bytes escaped.
 */
#include "transport/json_body.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "json/parser.h"
#include "json/writer.h"

namespace bridge {
namespace {

using Messages = std::optional<std::vector<std::string>>;

// What the texts must be: parse_json, then write_json of each element of a
// top-level array, or of the one value.
Messages reference_messages(std::string_view body) {
  // No UTF-8 repair happens first, so invalid bytes must be treated alike by the parser and by
  // json_body_messages.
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

// Bytes outside 0x20..0x7E become \x with two lower-case hex digits, so a byte 0xC3 prints as \xc3
// and failure messages stay readable.
std::string printable(std::string_view text) {
  std::string out;
  for (const unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

void expect_same_as_parser(std::string_view body) {
  EXPECT_EQ(json_body_messages(body), reference_messages(body)) << "body: " << printable(body);
}

TEST(JsonBodyTest, Examples) {
  EXPECT_EQ(json_body_messages(R"( { "a" : [ 1 , 2.50 ] , "a" : null } )"),
            Messages({{R"({"a":[1,2.50],"a":null})"}}));
  EXPECT_EQ(json_body_messages(R"([ {"id":1} , {"id":2} ])"), Messages({{R"({"id":1})", R"({"id":2})"}}));
  EXPECT_EQ(json_body_messages(" [ ] "), Messages(std::vector<std::string>{}));
  EXPECT_EQ(json_body_messages(R"("\u00e9\/\b")"), Messages({{"\"\xC3\xA9/\\u0008\""}}));
  EXPECT_EQ(json_body_messages("hello"), std::nullopt);
}

TEST(JsonBodyTest, AgreesWithTheParserAndWriterOnEdgeCases) {
  const std::vector<std::string> bodies = {
      "", " ", "null", "true", "false", "nul", "tru", "truex", "[true false]", "0", "-0", "007", "5.", "-.5", "1e10",
      "1E+2", "1e", "1e+", "-", "+1", ".5", "1.2.3", "1-2", "123456789012345678901234567890", "[1,]", "[,1]", "[1 2]",
      "[", "]", "{}", "{ }", "[ ]", "{\"a\"}", "{\"a\":}", "{,}", "{\"a\":1,}", "{\"a\" : 1 , \"b\":[ ]}", "{a:1}",
      "\"abc", "\"a\\\"b\"", "\"a\\\\\"", "\"\\/\\b\\f\\n\\r\\t\"", "\"\\u0000\\u001f\\u007f\\u0080\"",
      "\"\\ud83d\\ude00\"", "\"\\ud800\"", "\"\\udc00x\"", "\"\\ud800\\u0041\"", "\"\\ud800\\uzzzz\"", "\"\\u12\"",
      "\"\\u12", "\"\\x\"", "\"\\", "\"tab\tinside\"", "\"nl\ninside\"", "\"\x7f\"", "\"caf\xC3\xA9\"",
      "\"\xFF\"", "\"\xC3\"", "\xEF\xBB\xBF{}", "{} {}", "{}x", "\f{}", "\t\r\n{}\n", "[\"\\u00e9\", \"\\\"\"]",
      "[[1,[2,[3]]],{\"k\":{\"k\":\"v\"}}]", "\"" + std::string(100, 'x') + "\\n" + std::string(100, 'y') + "\"",
  };
  for (const std::string& body : bodies) expect_same_as_parser(body);
}

// Depths run from two below to two above kMaxJsonDepth, so both paths must accept and reject at
// the same depth. For objects an empty core becomes 0, because "{\"k\":" needs a value.
TEST(JsonBodyTest, AgreesWithTheParserOnTheDepthLimit) {
  for (int depth = kMaxJsonDepth - 2; depth <= kMaxJsonDepth + 2; ++depth) {
    for (const std::string inner : {"", "1", "{}", "{\"a\":1}"}) {
      expect_same_as_parser(std::string(depth, '[') + inner + std::string(depth, ']'));
      std::string objects;
      for (int i = 0; i < depth; ++i) objects += "{\"k\":";
      objects += inner.empty() ? "0" : inner;
      objects += std::string(depth, '}');
      expect_same_as_parser(objects);
    }
  }
}

// Random JSON-like texts: mostly valid, with lenient numbers, every kind of
// escape, random white space, and a share of near-misses.
class JsonTextGenerator {
 public:
  explicit JsonTextGenerator(unsigned seed) : random_(seed) {}

  // There are seven kinds: 0 literals, 1 numbers, 2 and 3 strings, 4 and 5 arrays, 6 objects.
  // Beyond depth 4 only the first four are drawn, all scalars, which ends the recursion.
  std::string value(int depth) {
    switch (pick(depth > 4 ? 4 : 7)) {
      case 0: return pick_of({"null", "true", "false", "nul", "truth"});
      case 1: return pick_of({"0", "-0", "007", "5.", "-.5", "1e10", "1E+2", "2.50", "1e", "-", "1.2.3", "1-2",
                              "123456789012345678901234567890"});
      case 2:
      case 3: return string();
      case 4:
      case 5: return container(depth, '[', ']', false);
      default: return container(depth, '{', '}', true);
    }
  }

  // `text` with one to three random edits.
  std::string mutate(std::string text) {
    // The edits draw from structural characters, escape and number letters, a control byte and two
    // high bytes, so mutated texts often land near a valid parse.
    static const std::string kAlphabet = "{}[],:\"\\ \n0-.eE+tfnu\x01\xC3\xFF";
    const int edits = 1 + pick(3);
    // The loop stops once erasures empty the text, because pick(0) would build an empty range.
    for (int i = 0; i < edits && !text.empty(); ++i) {
      const std::size_t at = static_cast<std::size_t>(pick(static_cast<int>(text.size())));
      switch (pick(3)) {
        case 0: text.erase(at, 1); break;
        case 1: text.insert(at, 1, kAlphabet[static_cast<std::size_t>(pick(static_cast<int>(kAlphabet.size())))]); break;
        default: text[at] = kAlphabet[static_cast<std::size_t>(pick(static_cast<int>(kAlphabet.size())))];
      }
    }
    return text;
  }

 private:
  // Uniform in [0, n-1], so n must be at least 1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  std::string pick_of(const std::vector<std::string>& options) {
    return options[static_cast<std::size_t>(pick(static_cast<int>(options.size())))];
  }
  std::string space() { return pick_of({"", "", "", " ", "\n", "\t\r ", "  "}); }

  // Up to four pieces, each a plain run, an escape (including lone or paired surrogates) or raw
  // bytes. The closing quote is always added.
  std::string string() {
    std::string text = "\"";
    const int pieces = pick(5);
    for (int i = 0; i < pieces; ++i) {
      text += pick_of({"plain", "with space", "\\n", "\\/", "\\\"", "\\\\", "\\u00e9", "\\u0000", "\\u001F",
                       "\\ud83d\\ude00", "\\ud800", "\\udc00", "\\ud800\\u0041", "caf\xC3\xA9", "\x7f",
                       "\xF0\x9F\x98\x80", "\\b\\f", "\\t"});
    }
    return text + "\"";
  }

  // Up to three members, with random white space around every token. Keyed containers put a
  // generated string and a colon before each value.
  std::string container(int depth, char open, char close, bool keyed) {
    std::string text(1, open);
    const int count = pick(4);
    for (int i = 0; i < count; ++i) {
      if (i > 0) text += space() + ",";
      text += space();
      if (keyed) text += string() + space() + ":" + space();
      text += value(depth + 1) + space();
    }
    return text + close;
  }

  std::mt19937 random_;
};

TEST(JsonBodyTest, AgreesWithTheParserAndWriterOnRandomTexts) {
  // The fixed seed keeps the 4000 rounds reproducible. Each round checks the value, a mutated
  // copy, and an array pairing it with another value, which exercises the element split.
  JsonTextGenerator generator(20240611);
  for (int i = 0; i < 4000; ++i) {
    const std::string text = generator.value(0);
    expect_same_as_parser(text);
    expect_same_as_parser(generator.mutate(text));
    expect_same_as_parser(" [" + text + " , " + generator.value(1) + "] ");
  }
}

}  // namespace
}  // namespace bridge
