/*
 * Tests parse_json by parsing texts and either writing them back with to_json or reading the
 * parsed value directly. The parser accepts strict JSON structure but looser number forms, keeps
 * each number's text verbatim, and keeps duplicate members in their input order. String escapes
 * are decoded, with U+FFFD standing in for any surrogate that cannot be paired, and raw bytes must
 * be valid UTF-8. Nesting has a fixed depth limit, and the parser reads only the length it is
 * given.
 */
#include "json/parser.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "json/writer.h"

namespace bridge {
namespace {

using namespace std::string_literals;

TEST(ParseJson, AcceptsAndWritesBack) {
  const struct {
    const char* desc;
    std::string input;
    std::string compact;  // the value written back without key sorting
  } cases[] = {
      {"empty object in all four whitespace bytes", " \t\r\n{}\n\r\t ", "{}"},
      {"empty array with inner whitespace", "[ \n]", "[]"},
      {"literals", "[true,false,null]", "[true,false,null]"},
      {"spaces after colons and commas dropped", "{\"a\": 1, \"b\" :\t[ 2 , 3 ] }", "{\"a\":1,\"b\":[2,3]}"},
      {"duplicate keys kept in input order", R"({"a":1,"b":0,"a":2})", R"({"a":1,"b":0,"a":2})"},
      {"number texts kept exactly", "[1,1.0,1e0,-0,1E+5,1e-7,1e400]", "[1,1.0,1e0,-0,1E+5,1e-7,1e400]"},
      {"lenient numbers kept exactly", "[007,-00.5,5.,-.5,1.e5]", "[007,-00.5,5.,-.5,1.e5]"},
      {"huge number stored as text", "123456789012345678901234567890e999999",
       "123456789012345678901234567890e999999"},
      {"short escapes", R"("\"\\\/\b\f\n\r\t")", R"("\"\\/\u0008\u000c\n\r\t")"},
      {"escaped key found decoded", R"({"\u0069d":7})", R"({"id":7})"},
      {"empty string and empty key", R"({"":""})", R"({"":""})"},
      {"raw DEL accepted", "\"a\x7F" "b\"", "\"a\x7F" "b\""},
      {"literal followed by whitespace", "null ", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desc);
    const auto value = parse_json(c.input);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(to_json(*value), c.compact);
  }
}

// Leading zeros, a point with no digits after it and an exponent after a bare point are all kept.
// A leading point is accepted only after a minus: "-.5" parses, while ".5" and "-." are rejected
// below.
TEST(ParseJson, LenientNumbersKeepTheirText) {
  for (const char* text : {"007", "-00.5", "5.", "-.5", "1.e5", "1E+5", "1e400", "-0", "0.0e-0"}) {
    SCOPED_TRACE(text);
    const auto value = parse_json(text);
    ASSERT_TRUE(value.has_value());
    ASSERT_TRUE(value->is_number());
    EXPECT_EQ(value->text(), text);
  }
}

TEST(ParseJson, DecodesStrings) {
  const struct {
    const char* desc;
    std::string input;
    std::string text;
  } cases[] = {
      {"two-byte escape", R"("\u00e9")", "\xC3\xA9"},
      {"upper-case hex", R"("\u00E9")", "\xC3\xA9"},
      {"three-byte escape", R"("\u2028")", "\xE2\x80\xA8"},
      {"escaped NUL", R"("a\u0000b")", "a\0b"s},
      {"surrogate pair", R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {"lone high surrogate then A", R"("\ud83dA")", "\xEF\xBF\xBD" "A"},
      {"lone high surrogate at the end", R"("\ud83d")", "\xEF\xBF\xBD"},
      {"high surrogate then escaped A", R"("\ud83d\u0041")", "\xEF\xBF\xBD" "A"},
      {"high surrogate then short escape", R"("\ud83d\n")", "\xEF\xBF\xBD\n"},
      {"two high surrogates then a low one", R"("\ud800\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {"lone low surrogate", R"("\ude00x")", "\xEF\xBF\xBD" "x"},
      {"low then high surrogate", R"("\ude00\ud83d")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"raw multi-byte text", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"long plain run with escapes at both ends",
       "\"\\n" + std::string(100, 'x') + "\\t\"", "\n" + std::string(100, 'x') + "\t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desc);
    const auto value = parse_json(c.input);
    ASSERT_TRUE(value.has_value());
    ASSERT_TRUE(value->is_string());
    EXPECT_EQ(value->text(), c.text);
  }
}

// Only space, tab, CR and LF count as white space, so a form feed, a vertical tab, a no-break
// space, a byte order mark or a trailing NUL fails. Literals are case-sensitive, and raw bytes
// below 0x20 fail inside strings while DEL is accepted.
TEST(ParseJson, RejectsBadInput) {
  const struct {
    const char* desc;
    std::string input;
  } cases[] = {
      {"empty input", ""},
      {"whitespace only", " \t\r\n"},
      {"two values", "{}{}"},
      {"trailing comma at top level", "1,"},
      {"trailing NUL byte", "{}\0"s},
      {"form feed after value", "{}\f"},
      {"vertical tab before value", "\v{}"},
      {"no-break space before value", "\xC2\xA0{}"},
      {"byte order mark", "\xEF\xBB\xBF{}"},
      {"high byte outside a string", "[1,\x80]"},
      {"truex", "truex"},
      {"nul", "nul"},
      {"fals", "fals"},
      {"capitalised literal", "True"},
      {"literal without separator in array", "[truefalse]"},
      {"bare minus", "-"},
      {"exponent without digits", "1e"},
      {"exponent sign without digits", "1e+"},
      {"two points", "1.2.3"},
      {"minus inside", "1-2"},
      {"double minus", "--1"},
      {"minus plus", "-+1"},
      {"leading plus", "+1"},
      {"leading point", ".5"},
      {"minus then point only", "-."},
      {"Infinity", "Infinity"},
      {"negative Infinity", "-Infinity"},
      {"NaN", "NaN"},
      {"hex number", "0x10"},
      {"unterminated string", "\"abc"},
      {"backslash at the end", "\"abc\\"},
      {"escaped x", R"("\x41")"},
      {"escaped apostrophe", R"("\'")"},
      {"short unicode escape", R"("\u12")"},
      {"non-hex unicode escape", R"("\u12g4")"},
      {"high surrogate then bad escape", R"("\ud83d\uzzzz")"},
      {"high surrogate then truncated escape", R"("\ud83d\u12")"},
      {"raw tab in string", "\"a\tb\""},
      {"raw line feed in string", "\"a\nb\""},
      {"raw NUL in string", "\"a\0b\""s},
      {"lone continuation byte", "\"\x80\""},
      {"overlong encoding", "\"\xC0\xAF\""},
      {"encoded surrogate", "\"\xED\xA0\x80\""},
      {"truncated sequence", "\"\xF0\x9F\x98\""},
      {"invalid byte in a long run", "\"" + std::string(40, 'a') + "\xFF" + std::string(40, 'a') + "\""},
      {"unclosed array", "[1,2"},
      {"array trailing comma", "[1,]"},
      {"array leading comma", "[,1]"},
      {"array missing comma", "[1 2]"},
      {"array wrong closer", "[1}"},
      {"unclosed object", "{\"a\":1"},
      {"object trailing comma", "{\"a\":1,}"},
      {"object key not a string", "{a:1}"},
      {"object number key", "{1:1}"},
      {"object missing colon", "{\"a\" 1}"},
      {"object missing value", "{\"a\":}"},
      {"object missing comma", "{\"a\":1 \"b\":2}"},
      {"object wrong closer", "{\"a\":1]"},
      {"single-quoted string", "'a'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desc);
    EXPECT_FALSE(parse_json(c.input).has_value());
  }
}

// Raw non-ASCII bytes are checked as UTF-8 wherever they stand in a long
// run, including across the edges of the scan's blocks.
TEST(ParseJson, ChecksUtf8AtEveryOffsetOfLongRuns) {
  for (std::size_t length = 1; length <= 100; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      // The two-byte sequence is placed at every offset in strings of 1 to 100 bytes, which makes
      // 5050 positions in all.
      const std::string before(at, 'a'), after(length - at - 1, 'b');
      const auto valid = parse_json("\"" + before + "\xC3\xA9" + after + "\"");
      ASSERT_TRUE(valid.has_value()) << "offset " << at << " of " << length;
      EXPECT_EQ(valid->text(), before + "\xC3\xA9" + after);
      // A lead byte cut off from its continuation, followed by "b" or by the closing quote, must
      // fail.
      EXPECT_FALSE(parse_json("\"" + before + "\xC3" + after + "\"").has_value()) << "offset " << at;
      EXPECT_FALSE(parse_json("\"" + before + "\xFF" + after + "\"").has_value()) << "offset " << at;
    }
  }
}

std::string nested_arrays(int depth, std::string_view innermost) {
  return std::string(depth, '[') + std::string(innermost) + std::string(depth, ']');
}

TEST(ParseJson, LimitsNestingDepth) {
  // The limit is 257 nested values, counting the innermost one: 257 empty arrays pass, and so do
  // 256 arrays around a number, but one level more fails in either form.
  EXPECT_TRUE(parse_json(nested_arrays(257, "")).has_value());
  EXPECT_FALSE(parse_json(nested_arrays(258, "")).has_value());
  EXPECT_TRUE(parse_json(nested_arrays(256, "1")).has_value());
  EXPECT_FALSE(parse_json(nested_arrays(257, "1")).has_value());

  std::string objects;
  for (int i = 0; i < 256; ++i) objects += "{\"a\":";
  // Objects obey the same count: 256 objects around "1" are 257 levels.
  EXPECT_TRUE(parse_json(objects + "1" + std::string(256, '}')).has_value());
  EXPECT_FALSE(parse_json(objects + "{\"a\":1}" + std::string(256, '}')).has_value());

  // Far deeper input fails cleanly instead of exhausting the stack.
  EXPECT_FALSE(parse_json(std::string(1'000'000, '[')).has_value());
}

TEST(ParseJson, KeepsDuplicateMembersInOrder) {
  const auto value = parse_json(R"({"a":1,"a":2})");
  ASSERT_TRUE(value.has_value());
  ASSERT_TRUE(value->is_object());
  // Members stay a sequence, so the second "a" does not replace the first.
  const auto& members = value->members();
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].key, "a");
  EXPECT_EQ(members[0].value.text(), "1");
  EXPECT_EQ(members[1].key, "a");
  EXPECT_EQ(members[1].value.text(), "2");
}

TEST(ParseJson, ReadsOnlyTheGivenLength) {
  const std::string buffer = "[1,2]garbage";
  // Only the view's length is read: the first 5 bytes form "[1,2]", while 4 bytes leave an
  // unclosed array even though more bytes follow in memory.
  EXPECT_TRUE(parse_json(std::string_view(buffer).substr(0, 5)).has_value());
  EXPECT_FALSE(parse_json(std::string_view(buffer).substr(0, 4)).has_value());
}

}  // namespace
}  // namespace bridge
