/*
 * Turns the report into text. Each line is a verdict tag padded to a fixed column, then the item
 * and the text. Both are first made valid UTF-8, and control characters are written as escapes.
 * format_check_report adds a last line that counts the Problem lines. It agrees with check_passed:
 * both judge only Problem verdicts.
 */
#include "check/report_text.h"

#include <algorithm>

#include "json/utf8.h"

namespace bridge {
namespace {

// The two longest tags, "[warning]" and "[PROBLEM]", have 9 characters, so 11 leaves at least one
// space.
constexpr std::size_t kVerdictWidth = 11;

std::string_view verdict_tag(Verdict verdict) {
  switch (verdict) {
    case Verdict::Ok:
      return "[ok]";
    case Verdict::Note:
      return "[note]";
    case Verdict::Warning:
      return "[warning]";
    case Verdict::Problem:
      return "[PROBLEM]";
  }
  // Reached only by a value outside the four enumerators.
  return "[?]";
}

// Invalid bytes are replaced before the escaping, so bytes from 0x80 up pass through as UTF-8
// text. Tab, line feed and carriage return get short escapes. Other bytes below 0x20 and DEL
// become "\x" with two hexadecimal digits: ESC (0x1b) prints as "\x1b".
void append_visible(std::string_view text, std::string& out) {
  std::string valid(text);
  make_valid_utf8(valid);
  for (const char c : valid) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
}

}  // namespace

std::string format_check_line(const CheckLine& line) {
  std::string out(verdict_tag(line.verdict));
  // Pads to column 11 or adds one space, whichever is wider: "[ok]" gets 7 spaces and "[PROBLEM]"
  // gets 2, so every item starts in the same column.
  out.resize(std::max(kVerdictWidth, out.size() + 1), ' ');
  append_visible(line.item, out);
  out += ": ";
  append_visible(line.text, out);
  return out;
}

bool check_passed(const CheckReport& report) {
  return std::none_of(report.begin(), report.end(),
                      [](const CheckLine& line) { return line.verdict == Verdict::Problem; });
}

std::string format_check_report(const CheckReport& report) {
  std::string out;
  std::size_t problems = 0;
  for (const CheckLine& line : report) {
    out += format_check_line(line);
    out += '\n';
    if (line.verdict == Verdict::Problem) ++problems;
  }
  // The passed line is written exactly when check_passed is true, since both count only Problem
  // lines.
  if (problems == 0) {
    out += "result: passed: the settings are well formed and the application answered\n";
  } else {
    out += "result: failed: " + std::to_string(problems) + (problems == 1 ? " problem" : " problems") +
           ", marked [PROBLEM] above\n";
  }
  return out;
}

}  // namespace bridge
