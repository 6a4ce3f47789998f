#include "core/reply_shape.h"

#include "json/scan.h"

namespace bridge {
namespace {

bool is_white_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The top-level members of an object text, read leniently: a text that the
// parser accepts is read with the same members, and anything unexpected ends
// the walk (`walk` returns false).
class TopLevelWalk {
 public:
  enum class Id { Missing, Null, Other };

  explicit TopLevelWalk(std::string_view text)
      : p_(reinterpret_cast<const unsigned char*>(text.data())), end_(p_ + text.size()) {}

  bool walk() {
    skip_white_space();
    if (!take('{')) return false;
    skip_white_space();
    if (take('}')) return at_end();
    for (;;) {
      skip_white_space();
      const unsigned char* key = p_;
      if (!skip_string()) return false;
      // A key with an escape could spell any name; only the parser can say.
      const std::string_view name(reinterpret_cast<const char*>(key + 1), static_cast<std::size_t>(p_ - key - 2));
      if (name.find('\\') != std::string_view::npos) return false;
      skip_white_space();
      if (!take(':')) return false;
      skip_white_space();
      const unsigned char* value = p_;
      if (!skip_value()) return false;
      note_member(name, std::string_view(reinterpret_cast<const char*>(value), static_cast<std::size_t>(p_ - value)));
      // A "method" member settles it whatever follows: such a text is never
      // filled, whether or not it parses. Notifications end here early.
      if (has_method) return true;
      skip_white_space();
      if (take('}')) return at_end();
      if (!take(',')) return false;
    }
  }

  bool has_method = false;
  bool has_error = false;
  Id id = Id::Missing;

 private:
  void note_member(std::string_view name, std::string_view value) {
    if (name == "method") has_method = true;
    if (name == "error") has_error = true;
    if (name == "id") id = value == "null" ? Id::Null : Id::Other;
  }

  bool at_end() {
    skip_white_space();
    return p_ == end_;
  }

  bool take(unsigned char c) {
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }

  void skip_white_space() {
    while (p_ < end_ && is_white_space(*p_)) ++p_;
  }

  // At a quote: moves past the closing quote.
  bool skip_string() {
    if (!take('"')) return false;
    std::uint64_t seen = 0;
    for (;;) {
      p_ = json_scan::find_special(p_, end_, seen);
      if (p_ == end_) return false;
      const unsigned char c = *p_;
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c != '\\' || end_ - p_ < 2) return false;  // a raw control byte, or a text cut short
      p_ += 2;
    }
  }

  bool skip_value() {
    if (p_ == end_) return false;
    if (*p_ == '"') return skip_string();
    if (*p_ == '{' || *p_ == '[') return skip_nested();
    // A number or a literal: up to the next delimiter.
    const unsigned char* start = p_;
    while (p_ < end_ && *p_ != ',' && *p_ != '}' && *p_ != ']' && !is_white_space(*p_)) ++p_;
    return p_ > start;
  }

  // An object or array, by its brackets; strings inside are skipped whole.
  bool skip_nested() {
    int depth = 0;
    while (p_ < end_) {
      const unsigned char c = *p_;
      if (c == '"') {
        if (!skip_string()) return false;
        continue;
      }
      ++p_;
      if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (--depth == 0) return true;
      }
    }
    return false;
  }

  const unsigned char* p_;
  const unsigned char* end_;
};

}  // namespace

bool may_be_idless_error_reply(std::string_view text) {
  TopLevelWalk walk(text);
  if (!walk.walk()) return true;
  return walk.has_error && !walk.has_method && walk.id != TopLevelWalk::Id::Other;
}

}  // namespace bridge
