#include "json/parser.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "json/scan.h"
#include "json/utf8.h"

namespace bridge {
namespace {

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_code_point(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The parser's cursor: the input bytes and the current position.
class JsonCursor {
 public:
  explicit JsonCursor(std::string_view text)
      : p_(reinterpret_cast<const unsigned char*>(text.data())), end_(p_ + text.size()) {}

  bool at_end() const { return p_ == end_; }

  void skip_whitespace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  bool parse_value(int depth, JsonValue& out) {
    if (depth > kMaxJsonDepth) return false;
    if (p_ == end_) return false;
    switch (*p_) {
      case '"': {
        std::string text;
        if (!parse_string(text)) return false;
        out = JsonValue::string(std::move(text));
        return true;
      }
      case '[':
        return parse_array(depth, out);
      case '{':
        return parse_object(depth, out);
      case 'f':
        return parse_literal("false", JsonValue::boolean(false), out);
      case 'n':
        return parse_literal("null", JsonValue::null(), out);
      case 't':
        return parse_literal("true", JsonValue::boolean(true), out);
      default:
        if (*p_ == '-' || is_digit(*p_)) return parse_number(out);
        return false;
    }
  }

 private:
  bool parse_literal(std::string_view literal, JsonValue value, JsonValue& out) {
    if (static_cast<std::size_t>(end_ - p_) < literal.size()) return false;
    if (std::memcmp(p_, literal.data(), literal.size()) != 0) return false;
    p_ += literal.size();
    out = std::move(value);
    return true;
  }

  static bool is_number_byte(unsigned char c) {
    return is_digit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
  }

  // The whole run must be decimal floating-point text; leading zeros and a
  // bare point before or after the digits are accepted.
  static bool is_decimal_float(const unsigned char* p, const unsigned char* end) {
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

  bool parse_number(JsonValue& out) {
    const unsigned char* start = p_;
    while (p_ < end_ && is_number_byte(*p_)) ++p_;
    if (!is_decimal_float(start, p_)) return false;
    out = JsonValue::number_text(std::string(reinterpret_cast<const char*>(start), p_ - start));
    return true;
  }

  bool read_hex4(std::uint32_t& value) {
    if (end_ - p_ < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_value(p_[i]);
      if (digit < 0) return false;
      value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    p_ += 4;
    return true;
  }

  // After "\u": one code point, with the surrogate rules.
  bool parse_unicode_escape(std::string& out) {
    std::uint32_t v;
    if (!read_hex4(v)) return false;
    std::uint32_t code_point = v;
    if (v >= 0xD800 && v <= 0xDBFF) {
      code_point = 0xFFFD;
      if (end_ - p_ >= 2 && p_[0] == '\\' && p_[1] == 'u') {
        const unsigned char* second_escape = p_;
        p_ += 2;
        std::uint32_t w;
        if (!read_hex4(w)) return false;
        if (w >= 0xDC00 && w <= 0xDFFF) {
          code_point = 0x10000 + (v - 0xD800) * 0x400 + (w - 0xDC00);
        } else {
          p_ = second_escape;  // read the second escape again on its own
        }
      }
    } else if (v >= 0xDC00 && v <= 0xDFFF) {
      code_point = 0xFFFD;
    }
    append_code_point(out, code_point);
    return true;
  }

  // Rule for strings; the position is at the opening quote. Plain runs are
  // found with the word-at-a-time scan and appended in one piece. Each run
  // that holds a byte of 0x80 or above is checked as UTF-8 on its own: runs
  // end only at ASCII bytes and every escape appends a complete character, so
  // checking run by run is the same as checking the finished text.
  bool parse_string(std::string& out) {
    ++p_;
    for (;;) {
      const unsigned char* run = p_;
      std::uint64_t seen = 0;
      p_ = json_scan::find_special(p_, end_, seen);
      if (p_ != run) {
        const std::string_view bytes(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p_ - run));
        if ((seen & json_scan::kHighBits) != 0 && !is_valid_utf8(bytes)) return false;
        out.append(bytes);
      }
      if (p_ == end_) return false;
      const unsigned char c = *p_++;
      if (c == '"') return true;
      if (c < 0x20) return false;  // raw control bytes, tab and line feed included
      // A backslash.
      if (p_ == end_) return false;
      switch (*p_++) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u':
          if (!parse_unicode_escape(out)) return false;
          break;
        default:
          return false;
      }
    }
  }

  // Elements and members are collected on scratch stacks shared by every
  // level of nesting, then moved into a sequence of exactly the right size:
  // one allocation per container instead of a chain of regrowths.
  bool parse_array(int depth, JsonValue& out) {
    ++p_;
    skip_whitespace();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      out = JsonValue::array();
      return true;
    }
    const std::size_t base = item_stack_.size();
    for (;;) {
      skip_whitespace();
      JsonValue item;
      if (!parse_value(depth + 1, item)) return false;
      item_stack_.push_back(std::move(item));
      skip_whitespace();
      if (p_ == end_) return false;
      const unsigned char c = *p_++;
      if (c == ']') break;
      if (c != ',') return false;
    }
    out = JsonValue::array(take_from_stack(item_stack_, base));
    return true;
  }

  bool parse_object(int depth, JsonValue& out) {
    ++p_;
    skip_whitespace();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      out = JsonValue::object();
      return true;
    }
    const std::size_t base = member_stack_.size();
    for (;;) {
      skip_whitespace();
      if (p_ == end_ || *p_ != '"') return false;
      JsonMember member;
      if (!parse_string(member.key)) return false;
      skip_whitespace();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      skip_whitespace();
      if (!parse_value(depth + 1, member.value)) return false;
      member_stack_.push_back(std::move(member));
      skip_whitespace();
      if (p_ == end_) return false;
      const unsigned char c = *p_++;
      if (c == '}') break;
      if (c != ',') return false;
    }
    out = JsonValue::object(take_from_stack(member_stack_, base));
    return true;
  }

  template <typename T>
  static std::vector<T> take_from_stack(std::vector<T>& stack, std::size_t base) {
    const auto first = stack.begin() + static_cast<std::ptrdiff_t>(base);
    std::vector<T> taken(std::make_move_iterator(first), std::make_move_iterator(stack.end()));
    stack.erase(first, stack.end());
    return taken;
  }

  std::vector<JsonValue> item_stack_;
  std::vector<JsonMember> member_stack_;
  const unsigned char* p_;
  const unsigned char* end_;
};

}  // namespace

std::optional<JsonValue> parse_json(std::string_view text) {
  JsonCursor cursor(text);
  cursor.skip_whitespace();
  JsonValue value;
  if (!cursor.parse_value(0, value)) return std::nullopt;
  cursor.skip_whitespace();
  if (!cursor.at_end()) return std::nullopt;
  return value;
}

}  // namespace bridge
