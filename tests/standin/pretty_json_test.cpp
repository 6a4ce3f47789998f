/*
 * Checks pretty_json on parsed JSON: what fits the width stays on one line, and the rest breaks
 * with two-space indents. Long strings and deep values are shortened to an outline.
 */
#include "demo/pretty_json.h"

#include <gtest/gtest.h>

#include "json/parser.h"

namespace bridge::demo {
namespace {

TEST(PrettyJson, FitsWhatItCanOnOneLineAndBreaksTheRest) {
  struct Case {
    const char* desc;
    std::string json;
    PrettyOptions options;
    std::string expected;
  };
  // Each option set changes one limit from the defaults: the width, the string length, or the
  // width together with the depth.
  PrettyOptions narrow;
  narrow.width = 40;
  PrettyOptions short_strings;
  short_strings.max_string = 50;
  PrettyOptions shallow;
  shallow.width = 40;
  shallow.max_depth = 1;
  // With width 40 the whole reply cannot fit on one line, but the innermost object fits at its
  // six-space indent and stays on one line.
  const Case cases[] = {
      {"small object", R"({"a":1,"b":[true,null],"c":"x"})", {}, R"({"a": 1, "b": [true, null], "c": "x"})"},
      {"empty containers", R"({"a":{},"b":[]})", {}, R"({"a": {}, "b": []})"},
      {"broken over lines", R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"hello"}]}})", narrow,
       "{\n  \"jsonrpc\": \"2.0\",\n  \"id\": 1,\n  \"result\": {\n    \"content\": [\n"
       "      {\"type\": \"text\", \"text\": \"hello\"}\n    ]\n  }\n}"},
      {"long string shortened", R"({"data":")" + std::string(60, 'A') + R"("})", short_strings,
       R"({"data": ")" + std::string(40, 'A') + R"(…" (60 characters)})"},
      {"deep values outlined", R"({"tool":{"schema":{"properties":{"width":{"type":"integer","minimum":1}}}}})", shallow,
       "{\n  \"tool\": {\"schema\": {…}}\n}"},
      {"numbers keep their text", R"([1.50,-0,2e10])", {}, "[1.50, -0, 2e10]"},
  };
  for (const auto& c : cases) {
    const auto value = parse_json(c.json);
    ASSERT_TRUE(value.has_value()) << c.desc;
    EXPECT_EQ(pretty_json(*value, c.options), c.expected) << c.desc;
  }
}

TEST(PrettyJson, NeverCutsAUtf8SequenceWhenShortening) {
  PrettyOptions options;
  options.max_string = 10;
  // 39 ASCII bytes, then "é" across bytes 39 and 40: the cut falls inside it.
  const std::string text = std::string(39, 'a') + "\xc3\xa9" + std::string(20, 'b');
  const auto value = parse_json("\"" + text + "\"");
  ASSERT_TRUE(value.has_value());
  // The reported 61 is the byte length (39 + 2 + 20), not the 60 characters. The cut backs off to
  // byte 39 instead of splitting é.
  EXPECT_EQ(pretty_json(*value, options), "\"" + std::string(39, 'a') + "…\" (61 characters)");
}

}  // namespace
}  // namespace bridge::demo
