#include "transport/http_fields.h"

#include <limits>
#include <string>

namespace bridge {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The code point of the well-formed UTF-8 sequence text[start, end).
char32_t decode_code_point(std::string_view text, std::size_t start, std::size_t end) {
  const auto lead = static_cast<unsigned char>(text[start]);
  const std::size_t length = end - start;
  char32_t value = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
  for (std::size_t i = start + 1; i < end; ++i) value = (value << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  return value;
}

// Numbers with an optional "+" and digits in base 10 or 16, within 64 bits.
std::optional<std::uint64_t> parse_unsigned(std::string_view text, unsigned base) {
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

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin + 1;
    while (next < text.size() && is_continuation(static_cast<unsigned char>(text[next]))) ++next;
    if (!is_white_space(decode_code_point(text, begin, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    if (!is_white_space(decode_code_point(text, start, end))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::optional<std::uint64_t> parse_decimal(std::string_view text) { return parse_unsigned(text, 10); }

std::optional<std::uint16_t> parse_status_code(std::string_view status_line) {
  const std::size_t first_space = status_line.find(' ');
  if (first_space == std::string_view::npos) return std::nullopt;
  std::string_view field = status_line.substr(first_space + 1);
  field = field.substr(0, field.find(' '));
  const std::optional<std::uint64_t> code = parse_decimal(field);
  if (!code || *code > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
  return static_cast<std::uint16_t>(*code);
}

void apply_header_line(std::string_view line, ResponseHead& head) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const std::string name = ascii_lower(line.substr(0, colon));
  const std::string_view value = trim_white_space(line.substr(colon + 1));
  if (name == "content-type") {
    head.event_stream = value.find("text/event-stream") != std::string_view::npos;
  } else if (name == "transfer-encoding") {
    head.chunked = ascii_lower(value).find("chunked") != std::string::npos;
  } else if (name == "content-length") {
    head.content_length = parse_decimal(value);
  }
}

std::optional<std::uint64_t> parse_chunk_size(std::string_view line) {
  return parse_unsigned(trim_white_space(line.substr(0, line.find(';'))), 16);
}

}  // namespace bridge

