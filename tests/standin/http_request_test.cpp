/*
 * Tests parse_request_head: method and target come from the request line, header lookup ignores
 * case, values lose surrounding spaces, a bare \n also ends a header line, and a repeated header
 * keeps its last value; an empty, incomplete or non-HTTP head gives no value.
 */
#include "app/http_request.h"

#include <gtest/gtest.h>

namespace bridge::standin {
namespace {

TEST(ParseRequestHead, ReadsRequestLineAndHeaders) {
  const auto request = parse_request_head(
      "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:1\r\nAuthorization:  Bearer x \r\nContent-Length: 5\r\n"
      "X-Dup: 1\nX-DUP: 2\r\n\r\n");
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->method, "POST");
  EXPECT_EQ(request->target, "/mcp");
  ASSERT_NE(request->header("authorization"), nullptr);
  EXPECT_EQ(*request->header("authorization"), "Bearer x");
  EXPECT_EQ(*request->header("x-dup"), "2");  // the last one counts
  EXPECT_EQ(request->header("accept"), nullptr);
}

TEST(ParseRequestHead, RefusesMalformedHeads) {
  for (const char* head : {"", "\r\n\r\n", "POST /mcp\r\n\r\n", "POST /mcp FTP/1.0\r\n\r\n",
                           "POST /mcp HTTP/1.1\r\nno colon here\r\n\r\n", " /mcp HTTP/1.1\r\n\r\n"}) {
    EXPECT_FALSE(parse_request_head(head).has_value()) << head;
  }
}

}  // namespace
}  // namespace bridge::standin
