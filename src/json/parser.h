// parse_json: one complete JSON text into a JsonValue, or no value.
//
// Strict recursive descent over bytes with two leniencies: numbers may be any
// decimal floating-point text (007, 5., -.5 pass), and broken UTF-16
// surrogate escapes decode to U+FFFD. Nesting deeper than 256 is refused.
// No shared state: any number of threads may parse at once.
#pragma once

#include <optional>
#include <string_view>

#include "json/value.h"

namespace bridge {

inline constexpr int kMaxJsonDepth = 256;

[[nodiscard]] std::optional<JsonValue> parse_json(std::string_view text);

}  // namespace bridge
