/*
 * Checks the JSON value helpers on parsed and built values. find_member returns the last member
 * with a matching key. set_member overwrites the first match or appends, and neither changes a
 * non-object. The tests also check that deep_copy keeps duplicate keys and shares nothing with its
 * source, that make_number writes plain decimal, that make_object keeps its pairs in order, and
 * that each factory sets its kind. Results are compared through to_json, so member order and
 * duplicates show up in the output.
 */
#include "json/value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "json/parser.h"
#include "json/writer.h"

namespace bridge {
namespace {

// Uses EXPECT rather than ASSERT, so a parse error fails the test but still returns a null value.
// Later checks then fail instead of reading an empty optional.
JsonValue parse_or_die(std::string_view text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? std::move(*value) : JsonValue();
}

TEST(JsonMembers, FindTakesLastAndSetReplacesFirstInPlace) {
  JsonValue object = parse_or_die(R"({"a":1,"b":0,"a":2})");
  const JsonValue* found = find_member(object, "a");
  ASSERT_NE(found, nullptr);
  // "a" appears twice, and the later value 2 is found.
  EXPECT_EQ(found->text(), "2");

  // Only the first "a" is overwritten. It keeps its position, and the later duplicate stays.
  set_member(object, "a", JsonValue::boolean(true));
  EXPECT_EQ(to_json(object), R"({"a":true,"b":0,"a":2})");

  // A key that is missing is appended after every existing member.
  set_member(object, "c", make_string("new"));
  EXPECT_EQ(to_json(object), R"({"a":true,"b":0,"a":2,"c":"new"})");

  // The mutable overload points into the object.
  find_member(object, "b")->text() = "9";
  // Changing the text keeps the Number kind, so 9 is written unquoted.
  EXPECT_EQ(to_json(object), R"({"a":true,"b":9,"a":2,"c":"new"})");
}

TEST(JsonMembers, KeysMatchExactly) {
  // The parser turns the escape into a plain i, and matching is done on the decoded key, byte for
  // byte. There is no case folding, prefix match or trimming, and the empty key is an ordinary
  // key.
  const JsonValue object = parse_or_die(R"({"\u0069d":1,"":2})");
  EXPECT_NE(find_member(object, "id"), nullptr);
  EXPECT_EQ(find_member(object, "ID"), nullptr);
  EXPECT_EQ(find_member(object, "i"), nullptr);
  EXPECT_EQ(find_member(object, "id "), nullptr);
  ASSERT_NE(find_member(object, ""), nullptr);
  EXPECT_EQ(find_member(object, "")->text(), "2");
}

TEST(JsonMembers, NonObjectsHaveNoMembers) {
  // "{}" is the only object here; it has no members and is skipped for the set_member check.
  for (const char* text : {"{}", "[]", R"(["a"])", R"("a")", "null", "true", "1"}) {
    SCOPED_TRACE(text);
    JsonValue value = parse_or_die(text);
    EXPECT_EQ(find_member(value, "a"), nullptr);
    if (value.is_object()) continue;
    const std::string before = to_json(value);
    set_member(value, "a", make_string("dropped"));
    EXPECT_EQ(to_json(value), before);
  }
}

TEST(JsonValueCopy, DeepCopyKeepsDuplicatesAndIsIndependent) {
  const JsonValue original = parse_or_die(R"({"a":[1,{"x":"y"}],"a":1.0,"b":null})");
  JsonValue copy = deep_copy(original);
  EXPECT_EQ(to_json(copy), to_json(original));
  // Three members means both "a" members survived the copy.
  EXPECT_EQ(copy.members().size(), 3u);

  // Edits a value nested inside the copy's first "a". The original's output staying the same shows
  // the nested values were duplicated, not shared.
  copy.members()[0].value.items()[1].members()[0].value.text() = "changed";
  set_member(copy, "b", JsonValue::boolean(false));
  EXPECT_EQ(to_json(original), R"({"a":[1,{"x":"y"}],"a":1.0,"b":null})");
  EXPECT_EQ(to_json(copy), R"({"a":[1,{"x":"changed"}],"a":1.0,"b":false})");
}

// The int64 minimum has no positive counterpart, and its expected text shows it is still written
// in full.
TEST(JsonValueMake, NumbersInPlainDecimal) {
  const struct {
    std::int64_t number;
    const char* text;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {-32700, "-32700"},
      {-32601, "-32601"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    const JsonValue value = make_number(c.number);
    ASSERT_TRUE(value.is_number());
    EXPECT_EQ(value.text(), c.text);
  }
}

TEST(JsonValueMake, ObjectKeepsPairOrderAndDuplicates) {
  const JsonValue reply = make_object({
      {"jsonrpc", make_string("2.0")},
      {"id", make_number(3)},
      {"result", JsonValue::object()},
      {"id", JsonValue::null()},
  });
  EXPECT_EQ(to_json(reply), R"({"jsonrpc":"2.0","id":3,"result":{},"id":null})");
  // "id" appears twice, and the lookup returns the later, null one.
  EXPECT_TRUE(find_member(reply, "id")->is_null());
}

TEST(JsonValueKinds, KindFollowsTheFactory) {
  // A default-constructed value is Null.
  EXPECT_EQ(JsonValue().kind(), JsonKind::Null);
  EXPECT_EQ(JsonValue::boolean(false).kind(), JsonKind::Bool);
  EXPECT_FALSE(JsonValue::boolean(false).as_bool());
  EXPECT_EQ(make_number(1).kind(), JsonKind::Number);
  EXPECT_EQ(make_string("1").kind(), JsonKind::String);
  EXPECT_EQ(JsonValue::array().kind(), JsonKind::Array);
  EXPECT_EQ(JsonValue::object().kind(), JsonKind::Object);
  // Number and String both hold text, but "1" and 1 are different values.
  EXPECT_NE(canonical_text(make_number(1)), canonical_text(make_string("1")));
}

}  // namespace
}  // namespace bridge
