/*
 * Reads just the top level of one message text and returns a summary of its shape without building
 * a value. TopLevelWalk moves a single pointer through the text: it checks each key, skips each
 * value with the shared skip helpers, and records the members that matter in `shape`.
 * read_reply_shape runs the walk once and returns the shape only when the walk succeeds. The walk
 * is a one-shot object, so each text needs a new one.
 */
#include "core/reply_shape.h"

#include "json/skip.h"

namespace bridge {
namespace {

bool is_white_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The top-level members of an object text, each value checked and skipped
// as the parser would read it.
class TopLevelWalk {
 public:
  explicit TopLevelWalk(std::string_view text)
      : p_(reinterpret_cast<const unsigned char*>(text.data())), end_(p_ + text.size()) {}

  // False when the text is not one object or a key holds an escape.
  bool walk() {
    skip_white_space();
    if (!take('{')) return false;
    skip_white_space();
    // An empty object succeeds with every field at its default, and only white space may follow
    // the closing brace.
    if (take('}')) return at_end();
    for (;;) {
      skip_white_space();
      if (p_ == end_ || *p_ != '"') return false;
      const unsigned char* key = p_;
      bool escaped = false;
      p_ = skip_json_string(p_, end_, escaped);
      if (p_ == nullptr || escaped) return false;
      // The view drops both quotes: for the key `"id"`, skip_json_string returns key + 4, so the
      // length is 4 - 2 = 2.
      const std::string_view name(as_chars(key + 1), static_cast<std::size_t>(p_ - key - 2));
      skip_white_space();
      if (!take(':')) return false;
      skip_white_space();
      const unsigned char* value = p_;
      p_ = skip_json_value(p_, end_, 1);
      if (p_ == nullptr) return false;
      note_member(name, std::string_view(as_chars(value), static_cast<std::size_t>(p_ - value)));
      // A "method" member settles it whatever follows.
      if (shape.has_method) return true;
      skip_white_space();
      if (take('}')) return at_end();
      if (!take(',')) return false;
    }
  }

  ReplyShape shape;

 private:
  static const char* as_chars(const unsigned char* p) { return reinterpret_cast<const char*>(p); }

  // A later member with the same name overwrites the earlier one, which is what makes the last
  // member count.
  void note_member(std::string_view name, std::string_view value) {
    if (name == "method") {
      shape.has_method = true;
    } else if (name == "result") {
      shape.has_result = true;
    } else if (name == "error") {
      // The value cannot be empty because skip_json_value consumed at least one byte, so front()
      // is safe to read here.
      shape.error = value.front() == '{' ? ReplyShape::Error::Object : ReplyShape::Error::Other;
    } else if (name == "id") {
      // This compares the raw text, so the string `"null"` in quotes counts as Other, and only the
      // bare literal counts as Null.
      shape.id = value == "null" ? ReplyShape::Id::Null : ReplyShape::Id::Other;
      shape.id_text = value;
    }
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

  const unsigned char* p_;
  const unsigned char* end_;
};

}  // namespace

std::optional<ReplyShape> read_reply_shape(std::string_view text) {
  TopLevelWalk walk(text);
  if (!walk.walk()) return std::nullopt;
  return walk.shape;
}

}  // namespace bridge
