#include "json/parser.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "json/char_class.h"
#include "json/scan.h"
#include "json/skip.h"
#include "json/utf8.h"

namespace bridge {
namespace {

using json_chars::is_digit;
using json_chars::is_number_byte;
using json_chars::is_whitespace;

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_high_surrogate(std::uint32_t v) { return v >= 0xD800 && v <= 0xDBFF; }
bool is_low_surrogate(std::uint32_t v) { return v >= 0xDC00 && v <= 0xDFFF; }

void append_code_point(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    const char bytes[2] = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(bytes, 2);
  } else if (cp < 0x10000) {
    const char bytes[3] = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                           static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(bytes, 3);
  } else {
    const char bytes[4] = {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                           static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(bytes, 4);
  }
}

// The parser's state: the input, the position, and whether a step failed.
// Each parse step returns the value it read; once `failed_` is set, every
// caller drops what it has and returns at once, so nothing partial survives.
class JsonCursor {
 public:
  explicit JsonCursor(std::string_view text)
      : p_(reinterpret_cast<const unsigned char*>(text.data())), end_(p_ + text.size()) {}

  std::optional<JsonValue> parse_document() {
    skip_whitespace();
    JsonValue value = parse_value(0);
    if (failed_) return std::nullopt;
    skip_whitespace();
    if (p_ != end_) return std::nullopt;
    return value;
  }

 private:
  JsonValue fail() {
    failed_ = true;
    return JsonValue();
  }

  void skip_whitespace() {
    while (p_ < end_ && is_whitespace(*p_)) ++p_;
  }

  JsonValue parse_value(int depth) {
    if (depth > kMaxJsonDepth || p_ == end_) return fail();
    switch (*p_) {
      case '"': {
        JsonValue value = JsonValue::string(std::string());
        if (!parse_string(value.text())) return fail();
        return value;
      }
      case '[':
        return parse_array(depth);
      case '{':
        return parse_object(depth);
      case 'f':
        return parse_literal("false", JsonValue::boolean(false));
      case 'n':
        return parse_literal("null", JsonValue::null());
      case 't':
        return parse_literal("true", JsonValue::boolean(true));
      default:
        if (*p_ == '-' || is_digit(*p_)) return parse_number();
        return fail();
    }
  }

  // The byte after a literal is judged by whatever comes next.
  JsonValue parse_literal(std::string_view literal, JsonValue value) {
    if (static_cast<std::size_t>(end_ - p_) < literal.size()) return fail();
    if (std::memcmp(p_, literal.data(), literal.size()) != 0) return fail();
    p_ += literal.size();
    return value;
  }

  // The longest run of number bytes is the token; it is kept as typed.
  JsonValue parse_number() {
    const unsigned char* start = p_;
    while (p_ < end_ && is_number_byte(*p_)) ++p_;
    if (!is_json_number_text(start, p_)) return fail();
    return JsonValue::number_text(std::string(reinterpret_cast<const char*>(start), p_ - start));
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

  // After "\u": one code point. A high surrogate joins a following low
  // surrogate escape; a broken pair becomes U+FFFD, and an escape after a
  // high surrogate that is not a low one is read again on its own.
  bool parse_unicode_escape(std::string& out) {
    std::uint32_t v;
    if (!read_hex4(v)) return false;
    std::uint32_t code_point = v;
    if (is_high_surrogate(v)) {
      code_point = 0xFFFD;
      if (end_ - p_ >= 2 && p_[0] == '\\' && p_[1] == 'u') {
        const unsigned char* second_escape = p_;
        p_ += 2;
        std::uint32_t w;
        if (!read_hex4(w)) return false;
        if (is_low_surrogate(w)) {
          code_point = 0x10000 + (v - 0xD800) * 0x400 + (w - 0xDC00);
        } else {
          p_ = second_escape;
        }
      }
    } else if (is_low_surrogate(v)) {
      code_point = 0xFFFD;
    }
    append_code_point(out, code_point);
    return true;
  }

  // The position is at the opening quote. Plain runs are found with the
  // block scan and appended in one piece. Each run that holds a byte of 0x80
  // or above is checked as UTF-8 on its own: runs end only at ASCII bytes and
  // every escape appends a complete character, so checking run by run is the
  // same as checking the finished text.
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
  JsonValue parse_array(int depth) {
    ++p_;
    skip_whitespace();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      return JsonValue::array();
    }
    const std::size_t base = item_stack_.size();
    start_stack(item_stack_);
    for (;;) {
      skip_whitespace();
      item_stack_.push_back(parse_value(depth + 1));
      if (failed_) return JsonValue();
      skip_whitespace();
      if (p_ == end_) return fail();
      const unsigned char c = *p_++;
      if (c == ']') break;
      if (c != ',') return fail();
    }
    return JsonValue::array(take_from_stack(item_stack_, base));
  }

  JsonValue parse_object(int depth) {
    ++p_;
    skip_whitespace();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      return JsonValue::object();
    }
    const std::size_t base = member_stack_.size();
    start_stack(member_stack_);
    for (;;) {
      skip_whitespace();
      if (p_ == end_ || *p_ != '"') return fail();
      // The key is read straight into its slot; the slot is found again by
      // index because nested values may grow the stack.
      const std::size_t slot = member_stack_.size();
      member_stack_.emplace_back();
      if (!parse_string(member_stack_.back().key)) return fail();
      skip_whitespace();
      if (p_ == end_ || *p_ != ':') return fail();
      ++p_;
      skip_whitespace();
      JsonValue value = parse_value(depth + 1);
      if (failed_) return JsonValue();
      member_stack_[slot].value = std::move(value);
      skip_whitespace();
      if (p_ == end_) return fail();
      const unsigned char c = *p_++;
      if (c == '}') break;
      if (c != ',') return fail();
    }
    return JsonValue::object(take_from_stack(member_stack_, base));
  }

  // A stack starts with room for a typical message, so that small texts do
  // not regrow it member by member.
  template <typename T>
  static void start_stack(std::vector<T>& stack) {
    if (stack.capacity() == 0) stack.reserve(16);
  }

  template <typename T>
  static std::vector<T> take_from_stack(std::vector<T>& stack, std::size_t base) {
    const auto first = stack.begin() + static_cast<std::ptrdiff_t>(base);
    std::vector<T> taken(std::make_move_iterator(first), std::make_move_iterator(stack.end()));
    stack.erase(first, stack.end());
    return taken;
  }

  const unsigned char* p_;
  const unsigned char* end_;
  bool failed_ = false;
  std::vector<JsonValue> item_stack_;
  std::vector<JsonMember> member_stack_;
};

}  // namespace

std::optional<JsonValue> parse_json(std::string_view text) { return JsonCursor(text).parse_document(); }

}  // namespace bridge
