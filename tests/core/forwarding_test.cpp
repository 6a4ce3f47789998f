/*
 * Checks fill_missing_id on a table of message texts. An object with an error member, no method
 * member and an id that is absent or null gets the given id: the id is appended last when missing
 * or replaced where the null stood, and the message is rewritten compactly. Every other input
 * comes back byte for byte, including other ids, requests, non-JSON and arrays.
 */
#include "core/forwarding.h"

#include <gtest/gtest.h>

#include "json/parser.h"

namespace bridge {
namespace {

struct IdFillCase {
  const char* desc;
  const char* message;
  const char* expected;
};

TEST(FillMissingId, FillsOnlyIdLessErrorReplies) {
  const JsonValue id = make_number(7);
  // The compact case keeps 1.0 as written rather than turning it into 1.
  const IdFillCase cases[] = {
      {"missing id is appended last", R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"bad"}})",
       R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"bad"},"id":7})"},
      {"null id is replaced where it stands", R"({"jsonrpc":"2.0","id":null,"error":{"code":1,"message":"x"}})",
       R"({"jsonrpc":"2.0","id":7,"error":{"code":1,"message":"x"}})"},
      {"filled reply is rewritten compactly", "{ \"error\" : {\"code\": 1.0} }", R"({"error":{"code":1.0},"id":7})"},
      {"key spelled with an escape still counts", R"({"\u0065rror":{}})", R"({"error":{},"id":7})"},
      {"a different id is kept", R"({"jsonrpc":"2.0","id":8,"error":{}})", R"({"jsonrpc":"2.0","id":8,"error":{}})"},
      {"success replies pass unchanged", R"({"jsonrpc":"2.0", "result":{}})", R"({"jsonrpc":"2.0", "result":{}})"},
      {"requests pass unchanged", R"({"method":"x","error":{}})", R"({"method":"x","error":{}})"},
      {"non-JSON passes unchanged", "error: not json", "error: not json"},
      {"arrays pass unchanged", R"([{"error":{}}])", R"([{"error":{}}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desc);
    EXPECT_EQ(fill_missing_id(c.message, id), c.expected);
  }
}

TEST(FillMissingId, CopiesStructuredIds) {
  const auto id = parse_json(R"({"b":1,"a":[2]})");
  ASSERT_TRUE(id);
  // The copied id keeps its members in the order written, b before a.
  EXPECT_EQ(fill_missing_id(R"({"error":{}})", *id), R"({"error":{},"id":{"b":1,"a":[2]}})");
}

}  // namespace
}  // namespace bridge
