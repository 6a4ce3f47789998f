#include "transport/json_body.h"

#include <cstdint>
#include <cstring>

#include "json/parser.h"
#include "json/utf8.h"
#include "json/writer.h"

namespace bridge {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// True when some byte of `word` is a quote, a backslash or below 0x20.
bool has_special_byte(std::uint64_t word) {
  const std::uint64_t quote = word ^ (kOnes * '"');
  const std::uint64_t backslash = word ^ (kOnes * '\\');
  const std::uint64_t found =
      ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | ((word - kOnes * 0x20) & ~word);
  return (found & kHighs) != 0;
}

bool is_number_byte(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

// Copies one JSON text compactly, following the grammar, depth limit and
// leniencies of parse_json step by step.
class Compactor {
 public:
  explicit Compactor(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  bool at_end() const { return p_ == end_; }
  bool next_is(char c) const { return p_ < end_ && *p_ == c; }

  void skip_white_space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  bool value(int depth, std::string& out) {
    if (depth > kMaxJsonDepth || p_ == end_) return false;
    switch (*p_) {
      case '"': return string(out);
      case '[': return array(depth, out);
      case '{': return object(depth, out);
      case 'f': return literal("false", out);
      case 'n': return literal("null", out);
      case 't': return literal("true", out);
      default:
        if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) return number(out);
        return false;
    }
  }

  // The elements of the top-level array (at `p_`), each into its own text.
  bool top_level_array(std::vector<std::string>& texts) {
    ++p_;
    skip_white_space();
    if (next_is(']')) {
      ++p_;
      return true;
    }
    for (;;) {
      skip_white_space();
      if (!value(1, texts.emplace_back())) return false;
      skip_white_space();
      if (p_ == end_) return false;
      const char c = *p_++;
      if (c == ']') return true;
      if (c != ',') return false;
    }
  }

 private:
  bool literal(std::string_view word, std::string& out) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) {
      return false;
    }
    out += word;
    p_ += word.size();
    return true;
  }

  bool number(std::string& out) {
    const char* start = p_;
    while (p_ < end_ && is_number_byte(*p_)) ++p_;
    const std::string_view text(start, static_cast<std::size_t>(p_ - start));
    // Plain integers and decimals are numbers under any rules; every other
    // form is left to the parser's own (lenient) number rules.
    if (!is_plain_decimal(text) && !parse_json(text)) return false;
    out += text;
    return true;
  }

  // "-"? digits ("." digits)?
  static bool is_plain_decimal(std::string_view text) {
    std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    const std::size_t integer_start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == integer_start) return false;
    if (i == text.size()) return true;
    if (text[i] != '.') return false;
    const std::size_t fraction_start = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i > fraction_start && i == text.size();
  }

  bool string(std::string& out) {
    const char* start = p_;
    const char* q = p_ + 1;
    std::uint64_t high = 0;
    for (;;) {
      while (end_ - q >= 8) {
        std::uint64_t word;
        std::memcpy(&word, q, 8);
        if (has_special_byte(word)) break;
        high |= word;
        q += 8;
      }
      while (q < end_ && *q != '"' && *q != '\\' && static_cast<unsigned char>(*q) >= 0x20) {
        high |= static_cast<unsigned char>(*q++);
      }
      if (q == end_ || static_cast<unsigned char>(*q) < 0x20) return false;
      if (*q == '"') break;
      // An escape that write_json writes back the same way is copied as it
      // is; any other one is left to the parser and the writer.
      if (end_ - q < 2 || !is_kept_escape(q[1])) return escaped_string(start, q, out);
      q += 2;
    }
    // write_json would write these very bytes.
    const std::string_view content(start + 1, static_cast<std::size_t>(q - start - 1));
    if ((high & kHighs) != 0 && !is_valid_utf8(content)) return false;
    out += std::string_view(start, static_cast<std::size_t>(q + 1 - start));
    p_ = q + 1;
    return true;
  }

  static bool is_kept_escape(char c) { return c == '"' || c == '\\' || c == 'n' || c == 'r' || c == 't'; }

  // A string with escapes: find its end, then let the parser decode it and
  // the writer write it again.
  bool escaped_string(const char* start, const char* q, std::string& out) {
    while (q < end_ && *q != '"') {
      if (*q == '\\' && end_ - q < 2) return false;
      q += *q == '\\' ? 2 : 1;
    }
    if (q == end_) return false;
    const std::optional<JsonValue> decoded = parse_json(std::string_view(start, static_cast<std::size_t>(q + 1 - start)));
    if (!decoded) return false;
    write_json_string(decoded->text(), out);
    p_ = q + 1;
    return true;
  }

  bool array(int depth, std::string& out) {
    ++p_;
    out += '[';
    skip_white_space();
    if (next_is(']')) {
      ++p_;
      out += ']';
      return true;
    }
    for (;;) {
      skip_white_space();
      if (!value(depth + 1, out)) return false;
      skip_white_space();
      if (p_ == end_) return false;
      const char c = *p_++;
      if (c == ']') break;
      if (c != ',') return false;
      out += ',';
    }
    out += ']';
    return true;
  }

  bool object(int depth, std::string& out) {
    ++p_;
    out += '{';
    skip_white_space();
    if (next_is('}')) {
      ++p_;
      out += '}';
      return true;
    }
    for (;;) {
      skip_white_space();
      if (!next_is('"') || !string(out)) return false;
      skip_white_space();
      if (!next_is(':')) return false;
      ++p_;
      out += ':';
      skip_white_space();
      if (!value(depth + 1, out)) return false;
      skip_white_space();
      if (p_ == end_) return false;
      const char c = *p_++;
      if (c == '}') break;
      if (c != ',') return false;
      out += ',';
    }
    out += '}';
    return true;
  }

  const char* p_;
  const char* end_;
};

}  // namespace

std::optional<std::vector<std::string>> json_body_messages(std::string_view body) {
  Compactor compactor(body);
  std::vector<std::string> texts;
  compactor.skip_white_space();
  if (compactor.next_is('[')) {
    if (!compactor.top_level_array(texts)) return std::nullopt;
  } else {
    std::string& text = texts.emplace_back();
    text.reserve(body.size());
    if (!compactor.value(0, text)) return std::nullopt;
  }
  compactor.skip_white_space();
  if (!compactor.at_end()) return std::nullopt;
  return texts;
}

}  // namespace bridge
