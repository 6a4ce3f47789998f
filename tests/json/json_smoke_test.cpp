/*
 * Round-trips one document: to_json keeps member order, duplicate keys and number texts as
 * written, while canonical_text sorts keys and keeps duplicates in input order.
 */
#include <gtest/gtest.h>

#include "json/parser.h"
#include "json/writer.h"

namespace bridge {
namespace {

TEST(JsonRoundTrip, KeepsOrderNumbersAndDuplicates) {
  auto value = parse_json(R"( {"b": 1.0, "a": [007, -0, 1E+5], "b": "\u00e9\ud83d\ude00"} )");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(to_json(*value), "{\"b\":1.0,\"a\":[007,-0,1E+5],\"b\":\"\xC3\xA9\xF0\x9F\x98\x80\"}");
  EXPECT_EQ(canonical_text(*value), "{\"a\":[007,-0,1E+5],\"b\":1.0,\"b\":\"\xC3\xA9\xF0\x9F\x98\x80\"}");
}

}  // namespace
}  // namespace bridge
