/*
 * Table-driven checks for three HTTP field parsers: parse_status_code reads the code from a status
 * line, apply_header_line folds header lines into a ResponseHead, and parse_chunk_size reads a
 * chunk-size line. Each test runs every case through its parser and tags any failure with the case
 * description. A std::nullopt expectation marks input that must be rejected, so the tables pin
 * both the accepted forms and the exact boundaries, such as the 16-bit and 64-bit limits.
 */
#include "transport/http_fields.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace bridge {
namespace {

// The code is the second word and must fit a uint16_t, so 65535 passes and 65536 gives nullopt. A
// single space is the only separator accepted, so a double space or a tab leaves no code. A
// leading plus and leading zeros are accepted, but a minus sign is not.
TEST(HttpFieldsTest, StatusCode) {
  struct Case {
    const char* desc;
    std::string line;
    std::optional<std::uint16_t> expected;
  };
  const std::vector<Case> cases = {
      {"version, code and reason", "HTTP/1.1 200 OK", 200},
      {"reason with spaces", "HTTP/1.1 404 Not Found", 404},
      {"version and code only", "HTTP/1.1 401", 401},
      {"leading plus", "HTTP/1.1 +200 OK", 200},
      {"leading zeros", "HTTP/1.1 0200 OK", 200},
      {"largest code", "HTTP/1.1 65535 X", 65535},
      {"code above 16 bits", "HTTP/1.1 65536 X", std::nullopt},
      {"code above 64 bits", "HTTP/1.1 99999999999999999999999 X", std::nullopt},
      {"two spaces before the code", "HTTP/1.1  200 OK", std::nullopt},
      {"single word", "HTTP/1.1", std::nullopt},
      {"empty line", "", std::nullopt},
      {"trailing space only", "HTTP/1.1 ", std::nullopt},
      {"letters in the code", "HTTP/1.1 2x0 OK", std::nullopt},
      {"minus sign", "HTTP/1.1 -200 OK", std::nullopt},
      {"plus alone", "HTTP/1.1 + OK", std::nullopt},
      {"tab is not a separator", "HTTP/1.1\t200 OK", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_status_code(c.line), c.expected) << c.desc;
}

// Lines are applied in order to one head, so a later line overrides an earlier one. A second
// Content-Type clears event_stream, and a malformed second Content-Length clears a valid first
// one. Header names match in any case, but the media type does not, and a space before the colon
// stops the name from matching at all.
TEST(HttpFieldsTest, HeaderLines) {
  struct Case {
    const char* desc;
    std::vector<std::string> lines;
    bool event_stream;
    bool chunked;
    // Empty when no Content-Length was seen or when the last one did not parse as an unsigned
    // 64-bit value.
    std::optional<std::uint64_t> length;
  };
  const std::vector<Case> cases = {
      {"event stream with charset", {"Content-Type: text/event-stream; charset=utf-8"}, true, false, {}},
      {"lower-case name, no space", {"content-type:text/event-stream"}, true, false, {}},
      {"media type in capitals is not an event stream", {"Content-Type: TEXT/EVENT-STREAM"}, false, false, {}},
      {"json", {"Content-Type: application/json"}, false, false, {}},
      {"last content type decides", {"Content-Type: text/event-stream", "Content-Type: application/json"}, false,
       false, {}},
      {"chunked in any case", {"Transfer-Encoding: Chunked"}, false, true, {}},
      {"chunked after another coding", {"TRANSFER-ENCODING: gzip, chunked"}, false, true, {}},
      {"length", {"Content-Length: 42"}, false, false, 42},
      {"length with plus and white space", {"Content-Length:   +42  "}, false, false, 42},
      {"length trimmed of Unicode white space", {"Content-Length: \xC2\xA0" "42\xE3\x80\x80"}, false, false, 42},
      {"space before the colon hides the header", {"Content-Length : 42"}, false, false, {}},
      {"malformed length is absent", {"Content-Length: 4 2"}, false, false, {}},
      {"negative length is absent", {"Content-Length: -1"}, false, false, {}},
      {"length beyond 64 bits is absent", {"Content-Length: 18446744073709551616"}, false, false, {}},
      {"largest length", {"Content-Length: 18446744073709551615"}, false, false, 18446744073709551615ULL},
      {"malformed last length wins", {"Content-Length: 5", "Content-Length: x"}, false, false, {}},
      {"line without colon is skipped", {"garbage line"}, false, false, {}},
      {"other headers are skipped", {"X-Length: 5", "Content-Typ: text/event-stream"}, false, false, {}},
  };
  for (const Case& c : cases) {
    ResponseHead head;
    // A fresh head per case keeps flags from earlier cases out.
    for (const std::string& line : c.lines) apply_header_line(line, head);
    EXPECT_EQ(head.event_stream, c.event_stream) << c.desc;
    EXPECT_EQ(head.chunked, c.chunked) << c.desc;
    EXPECT_EQ(head.content_length, c.length) << c.desc;
  }
}

// Sizes are hexadecimal in either case and may be padded with spaces, carry a ';' extension or
// start with a plus. Sixteen f digits give the uint64 maximum, and one more digit gives nullopt. A
// 0x prefix, an inner space or nothing before ';' is rejected.
TEST(HttpFieldsTest, ChunkSize) {
  struct Case {
    const char* desc;
    std::string line;
    std::optional<std::uint64_t> expected;
  };
  const std::vector<Case> cases = {
      {"upper case", "1A", 26},
      {"lower case", "1a", 26},
      {"padded, with extension", "  1a  ;name=value", 26},
      {"empty extension", "1a;", 26},
      {"leading plus", "+1a", 26},
      {"zero", "0", 0},
      {"zero with extension", "0;last", 0},
      {"largest", "ffffffffffffffff", std::numeric_limits<std::uint64_t>::max()},
      {"beyond 64 bits", "10000000000000000", std::nullopt},
      {"base prefix", "0x1a", std::nullopt},
      {"not hexadecimal", "g", std::nullopt},
      {"empty", "", std::nullopt},
      {"only an extension", ";x", std::nullopt},
      {"space inside", "1 a", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_chunk_size(c.line), c.expected) << c.desc;
}

}  // namespace
}  // namespace bridge
