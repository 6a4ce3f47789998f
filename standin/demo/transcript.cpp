/*
 * Formats what the demo shows on standard output: headings numbered in order, indented captions,
 * JSON messages stamped with the seconds since construction and printed as pretty JSON,
 * application log lines, commands, check reports with coloured verdicts, and the final verdict.
 * paint adds ANSI colour codes only when standard output is a terminal. Message bodies are
 * indented by kMargin after each line break, so their continuation lines line up under the JSON.
 */
#include "demo/transcript.h"

#include <unistd.h>

#include <cstdio>

#include "demo/pretty_json.h"

namespace bridge::demo {
namespace {

constexpr std::string_view kBold = "\x1b[1m";
constexpr std::string_view kDim = "\x1b[2m";
constexpr std::string_view kGreen = "\x1b[32m";
constexpr std::string_view kRed = "\x1b[31m";
constexpr std::string_view kBlue = "\x1b[34m";
constexpr std::string_view kMagenta = "\x1b[35m";
constexpr std::string_view kYellow = "\x1b[33m";
constexpr std::string_view kReset = "\x1b[0m";

// "[ 12.345s] → " is 13 columns wide.
constexpr std::size_t kMargin = 13;

// Flushing after each piece keeps the transcript in step with the timestamps and with the failure
// written to standard error.
void print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

// Colours are decided once, from whether standard output is a terminal, so output sent to a file
// has no escape codes.
Transcript::Transcript() : start_(std::chrono::steady_clock::now()), colour_(::isatty(STDOUT_FILENO) == 1) {}

double Transcript::seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

std::string Transcript::paint(std::string_view colour, std::string_view text) const {
  if (!colour_) return std::string(text);
  return std::string(colour) + std::string(text) + std::string(kReset);
}

void Transcript::heading(std::string_view title) {
  // Steps are numbered from 1 in the order headings are printed.
  print("\n" + paint(kBold, std::to_string(++step_) + ". " + std::string(title)) + "\n");
}

void Transcript::caption(std::string_view text) { print("   " + std::string(text) + "\n"); }

void Transcript::message(std::string_view arrow, std::string_view colour, const JsonValue& value) {
  char stamp[32];
  // %6.3f pads to six characters, so 1.5 seconds prints as "[ 1.500s] ".
  std::snprintf(stamp, sizeof stamp, "[%6.3fs] ", seconds());
  PrettyOptions options;
  // The margin is subtracted from 100 so the pretty JSON plus its prefix fits a 100-column line;
  // 100 - 13 leaves 87.
  options.width = 100 - kMargin;
  const std::string body = pretty_json(value, options);
  std::string text = paint(kDim, stamp) + paint(colour, std::string(arrow)) + " ";
  for (const char c : body) {
    text.push_back(c);
    // Every newline in the body is followed by kMargin spaces, indenting continuation lines of the
    // JSON.
    if (c == '\n') text += std::string(kMargin, ' ');
  }
  print(text + "\n");
}

void Transcript::sent(const JsonValue& value) { message("→", kBlue, value); }
void Transcript::received(const JsonValue& value) { message("←", kGreen, value); }

void Transcript::received_text(std::string_view line) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "[%6.3fs] ", seconds());
  print(paint(kDim, stamp) + paint(kGreen, "←") + " " + std::string(line) + "\n");
}

void Transcript::app_log(std::string_view line) {
  // Indented by kMargin - 2, 11 spaces, so the "app│" marker starts just before the message
  // column.
  print(std::string(kMargin - 2, ' ') + paint(kMagenta, "app│ " + std::string(line)) + "\n");
}

void Transcript::command(std::string_view line) {
  print(std::string(kMargin - 2, ' ') + paint(kBlue, "$") + " " + std::string(line) + "\n");
}

void Transcript::report(std::string_view text) {
  // "[ok]", "[note]", "[warning]" or "[PROBLEM]" opens each line of an item.
  const auto verdict_colour = [](std::string_view verdict) -> std::string_view {
    if (verdict == "[ok]") return kGreen;
    if (verdict == "[warning]") return kYellow;
    if (verdict == "[PROBLEM]") return kRed;
    return kDim;
  };
  // Splits on newlines; a trailing newline leaves the text empty and ends the loop without
  // printing an empty line.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Only a line starting with "[" and holding a "]" gets a coloured verdict; others are printed
    // as they are.
    const std::size_t close = line.starts_with('[') ? line.find(']') : std::string_view::npos;
    std::string shown = std::string(kMargin, ' ');
    if (close == std::string_view::npos) {
      shown += std::string(line);
    } else {
      const std::string_view verdict = line.substr(0, close + 1);
      // "[note]" and any unlisted verdict are dimmed; the rest of the line keeps its own text
      // uncoloured.
      shown += paint(verdict_colour(verdict), std::string(verdict)) + std::string(line.substr(close + 1));
    }
    print(shown + "\n");
  }
}

void Transcript::success(std::string_view text) { print("\n" + paint(kBold, std::string(text)) + "\n"); }

void Transcript::failure(std::string_view text) {
  const std::string line = paint(kRed, "demo failed: " + std::string(text)) + "\n";
  // Standard output is flushed first so the failure line appears after everything already printed.
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace bridge::demo
