#include "json/skip.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "json/char_class.h"
#include "json/parser.h"
#include "json/scan.h"
#include "json/utf8.h"

namespace bridge {
namespace {

using json_chars::is_digit;
using json_chars::is_number_byte;
using json_chars::is_whitespace;

bool is_hex_digit(unsigned char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

const unsigned char* skip_whitespace(const unsigned char* p, const unsigned char* end) {
  while (p < end && is_whitespace(*p)) ++p;
  return p;
}

// After the backslash: one escape. Every "\u" needs four hex digits; what
// they mean (a surrogate pair, or a broken one that reads as U+FFFD) never
// makes the parser refuse the text.
const unsigned char* skip_escape(const unsigned char* p, const unsigned char* end) {
  if (p == end) return nullptr;
  switch (*p) {
    case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
      return p + 1;
    case 'u':
      if (end - p < 5) return nullptr;
      for (int i = 1; i <= 4; ++i) {
        if (!is_hex_digit(p[i])) return nullptr;
      }
      return p + 5;
    default:
      return nullptr;
  }
}

const unsigned char* skip_literal(const unsigned char* p, const unsigned char* end, std::string_view literal) {
  if (static_cast<std::size_t>(end - p) < literal.size()) return nullptr;
  if (std::memcmp(p, literal.data(), literal.size()) != 0) return nullptr;
  return p + literal.size();
}

const unsigned char* skip_number(const unsigned char* p, const unsigned char* end) {
  const unsigned char* start = p;
  while (p < end && is_number_byte(*p)) ++p;
  return is_json_number_text(start, p) ? p : nullptr;
}

const unsigned char* skip_array(const unsigned char* p, const unsigned char* end, int depth) {
  p = skip_whitespace(p + 1, end);
  if (p < end && *p == ']') return p + 1;
  for (;;) {
    p = skip_json_value(skip_whitespace(p, end), end, depth + 1);
    if (p == nullptr) return nullptr;
    p = skip_whitespace(p, end);
    if (p == end) return nullptr;
    const unsigned char c = *p++;
    if (c == ']') return p;
    if (c != ',') return nullptr;
  }
}

const unsigned char* skip_object(const unsigned char* p, const unsigned char* end, int depth) {
  p = skip_whitespace(p + 1, end);
  if (p < end && *p == '}') return p + 1;
  for (;;) {
    p = skip_whitespace(p, end);
    if (p == end || *p != '"') return nullptr;
    bool escaped = false;
    p = skip_json_string(p, end, escaped);
    if (p == nullptr) return nullptr;
    p = skip_whitespace(p, end);
    if (p == end || *p != ':') return nullptr;
    p = skip_json_value(skip_whitespace(p + 1, end), end, depth + 1);
    if (p == nullptr) return nullptr;
    p = skip_whitespace(p, end);
    if (p == end) return nullptr;
    const unsigned char c = *p++;
    if (c == '}') return p;
    if (c != ',') return nullptr;
  }
}

}  // namespace

bool is_json_number_text(const unsigned char* p, const unsigned char* end) {
  if (p < end && *p == '-') ++p;
  std::size_t digits = 0;
  while (p < end && is_digit(*p)) ++p, ++digits;
  if (p < end && *p == '.') {
    ++p;
    while (p < end && is_digit(*p)) ++p, ++digits;
  }
  if (digits == 0) return false;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    std::size_t exponent_digits = 0;
    while (p < end && is_digit(*p)) ++p, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return p == end;
}

// Plain runs are checked as UTF-8 run by run, as the parser does: runs end
// only at ASCII bytes, so that is the same as checking the whole text.
const unsigned char* skip_json_string(const unsigned char* p, const unsigned char* end, bool& escaped) {
  ++p;
  for (;;) {
    const unsigned char* run = p;
    std::uint64_t seen = 0;
    p = json_scan::find_special(p, end, seen);
    if ((seen & json_scan::kHighBits) != 0 &&
        !is_valid_utf8(std::string_view(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run)))) {
      return nullptr;
    }
    if (p == end) return nullptr;
    const unsigned char c = *p++;
    if (c == '"') return p;
    if (c < 0x20) return nullptr;  // raw control bytes, tab and line feed included
    escaped = true;
    p = skip_escape(p, end);
    if (p == nullptr) return nullptr;
  }
}

const unsigned char* skip_json_value(const unsigned char* p, const unsigned char* end, int depth) {
  if (depth > kMaxJsonDepth || p == end) return nullptr;
  switch (*p) {
    case '"': {
      bool escaped = false;
      return skip_json_string(p, end, escaped);
    }
    case '[':
      return skip_array(p, end, depth);
    case '{':
      return skip_object(p, end, depth);
    case 'f':
      return skip_literal(p, end, "false");
    case 'n':
      return skip_literal(p, end, "null");
    case 't':
      return skip_literal(p, end, "true");
    default:
      if (*p == '-' || is_digit(*p)) return skip_number(p, end);
      return nullptr;
  }
}

}  // namespace bridge
