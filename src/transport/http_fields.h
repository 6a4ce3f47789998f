// The text rules of an HTTP/1.1 response head and of chunk-size lines: the
// status code, the three headers the bridge looks at, and the numbers in
// them. Pure functions on already-decoded (valid UTF-8) text; no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace bridge {

// What the head says about the body.
struct ResponseHead {
  std::uint16_t status = 0;
  bool event_stream = false;  // Content-Type contains "text/event-stream" (case-sensitive)
  bool chunked = false;       // Transfer-Encoding contains "chunked" in any letter case
  std::optional<std::uint64_t> content_length;  // absent when missing or malformed
};

// The code in a status line: the second space-separated field (between the
// first and second single space, or to the end of the line), an unsigned
// 16-bit decimal number with an optional leading "+". Nothing when the field
// is missing or is not such a number.
std::optional<std::uint16_t> parse_status_code(std::string_view status_line);

// Applies one header line to `head`. Lines without a colon and headers other
// than Content-Type, Transfer-Encoding and Content-Length change nothing; a
// repeated header overrides the earlier one. The name is matched in any
// letter case but not trimmed ("Content-Length :" is another header).
void apply_header_line(std::string_view line, ResponseHead& head);

// The size in a chunk-size line: the text before the first ";" (extensions
// are ignored), trimmed, as an unsigned 64-bit hexadecimal number with an
// optional leading "+" and no base prefix.
std::optional<std::uint64_t> parse_chunk_size(std::string_view line);

// An unsigned decimal number: optional "+", then one or more ASCII digits,
// nothing else, within 64 bits.
std::optional<std::uint64_t> parse_decimal(std::string_view text);

}  // namespace bridge
