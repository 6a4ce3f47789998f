/*
 * Turns the text of an HTTP/1.1 response head and of chunk-size lines into numbers and
 * ResponseHead fields. One digit loop serves decimal status codes and Content-Length values as
 * well as hexadecimal chunk sizes, and refuses any value that would pass 64 bits. Header names are
 * lowercased before matching, while values are trimmed of Unicode white space.
 */
#include "transport/http_fields.h"

#include <limits>
#include <string>

#include "base/unicode_space.h"

namespace bridge {
namespace {

// Numbers with an optional "+" and digits in base 10 or 16, within 64 bits.
std::optional<std::uint64_t> parse_unsigned(std::string_view text, unsigned base) {
  // Only one leading "+" is dropped, so "++5" fails at its second "+", and a lone "+" leaves
  // nothing and fails below.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    // Checked before multiplying: with value 1844674407370955161 in base 10, digit 6 fails because
    // (max - 6) / 10 is 1844674407370955160, while digit 5 gives exactly the maximum.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

std::optional<std::uint64_t> parse_decimal(std::string_view text) { return parse_unsigned(text, 10); }

std::optional<std::uint16_t> parse_status_code(std::string_view status_line) {
  const std::size_t first_space = status_line.find(' ');
  if (first_space == std::string_view::npos) return std::nullopt;
  std::string_view field = status_line.substr(first_space + 1);
  // Two spaces in a row leave an empty field here, which parse_decimal refuses, so "HTTP/1.1  200"
  // gives no code.
  field = field.substr(0, field.find(' '));
  const std::optional<std::uint64_t> code = parse_decimal(field);
  if (!code || *code > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
  return static_cast<std::uint16_t>(*code);
}

void apply_header_line(std::string_view line, ResponseHead& head) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const std::string name = ascii_lower(line.substr(0, colon));
  const std::string_view value = trim_unicode_whitespace(line.substr(colon + 1));
  if (name == "content-type") {
    head.event_stream = value.find("text/event-stream") != std::string_view::npos;
  } else if (name == "transfer-encoding") {
    head.chunked = ascii_lower(value).find("chunked") != std::string::npos;
  } else if (name == "content-length") {
    head.content_length = parse_decimal(value);
  }
}

std::optional<std::uint64_t> parse_chunk_size(std::string_view line) {
  // Without a ";", find returns npos and the whole line is kept, so "1a;x" and "1a" both give 26.
  return parse_unsigned(trim_unicode_whitespace(line.substr(0, line.find(';'))), 16);
}

}  // namespace bridge

