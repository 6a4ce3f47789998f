#include "core/app_message_writer.h"

#include <cstring>
#include <string>

#include "core/output.h"
#include "json/parser.h"
#include "json/writer.h"

namespace bridge {
namespace {

bool is_blank(std::string_view text) {
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
  }
  return true;
}

bool holds_line_break(std::string_view text) {
  return std::memchr(text.data(), '\n', text.size()) != nullptr ||
         std::memchr(text.data(), '\r', text.size()) != nullptr;
}

}  // namespace

void write_app_message(BridgeState& state, std::string_view text) {
  if (is_blank(text)) return;
  if (!holds_line_break(text)) {
    write_line(state, text);
    return;
  }
  if (auto value = parse_json(text)) write_line(state, to_json(*value));
}

std::optional<std::string> app_message_line(std::string text) {
  if (is_blank(text)) return std::nullopt;
  if (!holds_line_break(text)) return text;
  if (auto value = parse_json(text)) return to_json(*value);
  return std::nullopt;
}

}  // namespace bridge
