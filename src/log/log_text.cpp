/*
 * Copies an outside text into one log-safe line, cutting it at a character boundary and writing
 * each control byte as \xNN.
 */
#include "log/log_text.h"

#include <cstdio>

namespace bridge {

std::string log_text(std::string_view text, std::size_t limit) {
  std::string out;
  std::size_t kept = text.size();
  if (kept > limit) {
    kept = limit;
    while (kept > 0 && (static_cast<unsigned char>(text[kept]) & 0xC0) == 0x80) --kept;  // not inside a character
  }
  for (const char c : text.substr(0, kept)) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass through unchanged, so UTF-8 characters survive; a tab becomes \x09.
    if (byte >= 0x20 && byte != 0x7F) {
      out.push_back(c);
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    out += escaped;
  }
  if (kept < text.size()) out += "...";
  return out;
}

}  // namespace bridge
