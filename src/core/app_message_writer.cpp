#include "core/app_message_writer.h"

#include <string>

#include "json/parser.h"
#include "json/scan.h"
#include "json/writer.h"

namespace bridge {
namespace {

bool is_blank(std::string_view text) {
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
  }
  return true;
}

// One pass for both bytes, sixty-four at a time: a long tool result is
// read once here instead of once for each.
bool holds_line_break(std::string_view text) {
  using json_scan::Bytes16;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  const auto breaks = [](Bytes16 bytes) { return reinterpret_cast<Bytes16>((bytes == '\n') | (bytes == '\r')); };
  while (end - p >= 64) {
    const Bytes16 found = breaks(json_scan::load16(p)) | breaks(json_scan::load16(p + 16)) |
                          breaks(json_scan::load16(p + 32)) | breaks(json_scan::load16(p + 48));
    if (json_scan::fold(found) != 0) return true;
    p += 64;
  }
  for (; p < end; ++p) {
    if (*p == '\n' || *p == '\r') return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> app_message_line(std::string text) {
  if (is_blank(text)) return std::nullopt;
  if (!holds_line_break(text)) return text;
  if (auto value = parse_json(text)) return to_json(*value);
  return std::nullopt;
}

}  // namespace bridge
