// skip_json_value must accept exactly the texts parse_json accepts: it is
// checked against the parser on edge cases and on many random texts.
#include "json/skip.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "json/parser.h"

namespace bridge {
namespace {

// A whole text the way parse_json reads one: white space, a value, white space.
bool skips_whole(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  const auto space = [&] {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
  };
  space();
  p = skip_json_value(p, end, 0);
  if (p == nullptr) return false;
  space();
  return p == end;
}

void expect_agrees(const std::string& text) {
  SCOPED_TRACE(text);
  EXPECT_EQ(skips_whole(text), parse_json(text).has_value());
}

TEST(SkipJsonValue, AgreesWithTheParserOnEdgeCases) {
  const std::string cases[] = {
      "", " ", "null", "nul", "nulls", "true", "false", "tru", "0", "-", "-0", "007", "5.", "-.5", ".", "1e", "1e+",
      "1E-7", "1.2.3", "1-2", "+1", "\"\"", "\"a", "\"\\\"", "\"\\u00e9\"", "\"\\u00g9\"", "\"\\ud800\"",
      "\"\\ud800\\u0041\"", "\"\\ud800\\uzzzz\"", "\"\\x\"", "\"\t\"", "\"\x7f\"", "\"\xc3\xa9\"", "\"\xc3\"",
      "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "[]", "[", "[1,]", "[,1]", "[1 2]", "{}", "{\"a\"}", "{\"a\":}",
      "{\"a\":1,}", "{1:2}", "{\"a\":1}}", "[1]]", " { \"a\" : [ 1 , { } ] } ", "{\"\\u0061\":[null,true]}",
  };
  for (const std::string& text : cases) expect_agrees(text);
  // The nesting limit, at and around it, for arrays and objects.
  for (int depth = 254; depth <= 259; ++depth) {
    expect_agrees(std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']'));
    expect_agrees(std::string(static_cast<std::size_t>(depth), '[') + "1" +
                  std::string(static_cast<std::size_t>(depth), ']'));
    std::string objects;
    for (int i = 0; i < depth; ++i) objects += "{\"k\":";
    objects += "0";
    objects += std::string(static_cast<std::size_t>(depth), '}');
    expect_agrees(objects);
  }
}

// Texts from JSON pieces, then often broken by a cut or a stray byte.
std::string random_text(std::mt19937& random, int depth = 0) {
  static const char* const kScalars[] = {
      "null", "true", "false", "0", "-1.5e3", "007", "5.", "\"\"", "\"a\\\"b\"", "\"\\u00e9\\ud83d\\ude00\"",
      "\"\xc3\xa9\"", "\"\\ud800\"", "nul", "1e", "\"\\q\"", "\"\xff\"",
  };
  static const char* const kSpaces[] = {"", "", " ", "\n", "\t\r"};
  auto pick = [&](const auto& list) { return std::string(list[random() % std::size(list)]); };
  const unsigned kind = depth > 4 ? 0 : random() % 3;
  if (kind == 0) return pick(kSpaces) + pick(kScalars) + pick(kSpaces);
  const bool object = kind == 1;
  std::string text = object ? "{" : "[";
  const int count = static_cast<int>(random() % 4);
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    if (object) text += pick(kSpaces) + "\"k" + std::to_string(i) + "\"" + pick(kSpaces) + ":";
    text += random_text(random, depth + 1);
  }
  text += object ? "}" : "]";
  return text;
}

TEST(SkipJsonValue, AgreesWithTheParserOnRandomTexts) {
  std::mt19937 random(7);
  int accepted = 0;
  for (int i = 0; i < 30000; ++i) {
    std::string text = random_text(random);
    switch (random() % 6) {
      case 0: text.resize(random() % (text.size() + 1)); break;
      case 1: text.insert(random() % (text.size() + 1), 1, "{}[]\",:\\ a\x01"[random() % 12]); break;
      default: break;
    }
    SCOPED_TRACE(text);
    const bool parsed = parse_json(text).has_value();
    ASSERT_EQ(skips_whole(text), parsed);
    accepted += parsed ? 1 : 0;
  }
  EXPECT_GT(accepted, 3000);  // both outcomes are well exercised
  EXPECT_LT(accepted, 27000);
}

}  // namespace
}  // namespace bridge
