#include "transport/json_body.h"

#include <cstdint>
#include <cstring>

#include "json/parser.h"
#include "json/scan.h"
#include "json/utf8.h"
#include "json/writer.h"

namespace bridge {
namespace {

bool is_number_byte(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

// Where the compact text of one value goes. As long as the value is
// already compact, its text is a run of the input and nothing is copied: the
// output only remembers how far that run goes. At the first byte that the
// compact text leaves out or writes differently (white space, a rewritten
// escape) the run so far is copied into `text`, and everything after it too.
class CompactOutput {
 public:
  // `expected_size` is room set aside when copying starts.
  CompactOutput(std::string& text, std::size_t expected_size) : text_(text), expected_size_(expected_size) {}

  void start(const char* at) { run_start_ = run_end_ = at; }

  // Bytes of the input that the compact text keeps as they are.
  void keep(const char* from, std::size_t count) {
    if (!copying_ && from == run_end_) {
      run_end_ += count;
      return;
    }
    copy_run();
    text_.append(from, count);
  }
  // Text that is not a run of the input.
  std::string& rewritten() {
    copy_run();
    return text_;
  }

  // True while the compact text is exactly the input in [run_start, run_end).
  bool is_input_run() const { return !copying_; }
  const char* run_start() const { return run_start_; }
  const char* run_end() const { return run_end_; }

  void copy_run() {
    if (copying_) return;
    copying_ = true;
    text_.reserve(expected_size_);
    text_.append(run_start_, static_cast<std::size_t>(run_end_ - run_start_));
  }

 private:
  std::string& text_;
  std::size_t expected_size_;
  bool copying_ = false;
  const char* run_start_ = nullptr;
  const char* run_end_ = nullptr;
};

// Copies one JSON text compactly, following the grammar, depth limit and
// leniencies of parse_json step by step.
class Compactor {
 public:
  explicit Compactor(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}
  const char* position() const { return p_; }

  bool at_end() const { return p_ == end_; }
  bool next_is(char c) const { return p_ < end_ && *p_ == c; }

  void skip_white_space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  bool value(int depth, CompactOutput& out) {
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
      CompactOutput out(texts.emplace_back(), 0);
      out.start(p_);
      if (!value(1, out)) return false;
      out.copy_run();
      skip_white_space();
      if (p_ == end_) return false;
      const char c = *p_++;
      if (c == ']') return true;
      if (c != ',') return false;
    }
  }

 private:
  bool literal(std::string_view word, CompactOutput& out) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) {
      return false;
    }
    out.keep(p_, word.size());
    p_ += word.size();
    return true;
  }

  // One byte of punctuation, kept.
  void punctuation(CompactOutput& out) {
    out.keep(p_, 1);
    ++p_;
  }

  bool number(CompactOutput& out) {
    const char* start = p_;
    while (p_ < end_ && is_number_byte(*p_)) ++p_;
    const std::string_view text(start, static_cast<std::size_t>(p_ - start));
    // Plain integers and decimals are numbers under any rules; every other
    // form is left to the parser's own (lenient) number rules.
    if (!is_plain_decimal(text) && !parse_json(text)) return false;
    out.keep(start, text.size());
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

  bool string(CompactOutput& out) {
    const char* start = p_;
    const auto* q = reinterpret_cast<const unsigned char*>(p_ + 1);
    const auto* end = reinterpret_cast<const unsigned char*>(end_);
    std::uint64_t seen = 0;
    for (;;) {
      q = json_scan::find_special(q, end, seen);
      if (q == end || *q < 0x20) return false;
      if (*q == '"') break;
      // An escape that write_json writes back the same way is copied as it
      // is; any other one is left to the parser and the writer.
      if (end - q < 2 || !is_kept_escape(static_cast<char>(q[1]))) {
        return escaped_string(start, reinterpret_cast<const char*>(q), out);
      }
      q += 2;
    }
    // write_json would write these very bytes.
    const char* close = reinterpret_cast<const char*>(q);
    const std::string_view content(start + 1, static_cast<std::size_t>(close - start - 1));
    if ((seen & json_scan::kHighBits) != 0 && !is_valid_utf8(content)) return false;
    out.keep(start, static_cast<std::size_t>(close + 1 - start));
    p_ = close + 1;
    return true;
  }

  static bool is_kept_escape(char c) { return c == '"' || c == '\\' || c == 'n' || c == 'r' || c == 't'; }

  // A string with escapes: find its end, then let the parser decode it and
  // the writer write it again.
  bool escaped_string(const char* start, const char* q, CompactOutput& out) {
    while (q < end_ && *q != '"') {
      if (*q == '\\' && end_ - q < 2) return false;
      q += *q == '\\' ? 2 : 1;
    }
    if (q == end_) return false;
    const std::optional<JsonValue> decoded = parse_json(std::string_view(start, static_cast<std::size_t>(q + 1 - start)));
    if (!decoded) return false;
    write_json_string(decoded->text(), out.rewritten());
    p_ = q + 1;
    return true;
  }

  bool array(int depth, CompactOutput& out) {
    punctuation(out);
    skip_white_space();
    if (next_is(']')) {
      punctuation(out);
      return true;
    }
    for (;;) {
      skip_white_space();
      if (!value(depth + 1, out)) return false;
      skip_white_space();
      if (p_ == end_) return false;
      if (*p_ == ']') break;
      if (*p_ != ',') return false;
      punctuation(out);
    }
    punctuation(out);
    return true;
  }

  bool object(int depth, CompactOutput& out) {
    punctuation(out);
    skip_white_space();
    if (next_is('}')) {
      punctuation(out);
      return true;
    }
    for (;;) {
      skip_white_space();
      if (!next_is('"') || !string(out)) return false;
      skip_white_space();
      if (!next_is(':')) return false;
      punctuation(out);
      skip_white_space();
      if (!value(depth + 1, out)) return false;
      skip_white_space();
      if (p_ == end_) return false;
      if (*p_ == '}') break;
      if (*p_ != ',') return false;
      punctuation(out);
    }
    punctuation(out);
    return true;
  }

  const char* p_;
  const char* end_;
};

// The texts of `body`. With `owned` (the same bytes as `body`), a body that
// is one value already in compact form becomes the one text without a copy.
std::optional<std::vector<std::string>> body_messages(std::string_view body, std::string* owned) {
  Compactor compactor(body);
  std::vector<std::string> texts;
  compactor.skip_white_space();
  if (compactor.next_is('[')) {
    if (!compactor.top_level_array(texts)) return std::nullopt;
    compactor.skip_white_space();
    if (!compactor.at_end()) return std::nullopt;
    return texts;
  }
  std::string& text = texts.emplace_back();
  CompactOutput out(text, body.size());
  out.start(compactor.position());
  if (!compactor.value(0, out)) return std::nullopt;
  compactor.skip_white_space();
  if (!compactor.at_end()) return std::nullopt;
  if (out.is_input_run()) {
    const bool whole_body = out.run_start() == body.data() && out.run_end() == body.data() + body.size();
    if (owned != nullptr && whole_body) {
      text = std::move(*owned);
      owned->clear();
    } else {
      text.assign(out.run_start(), static_cast<std::size_t>(out.run_end() - out.run_start()));
    }
  }
  return texts;
}

}  // namespace

std::optional<std::vector<std::string>> json_body_messages(std::string_view body) {
  return body_messages(body, nullptr);
}

std::optional<std::vector<std::string>> take_json_body_messages(std::string& body) {
  return body_messages(body, &body);
}

}  // namespace bridge
