// write_json: compact JSON text, members in stored order; with `sort_keys`
// the canonical text that the bridge uses to compare values and key tables
// (members stably ordered by key bytes at every depth). Strings are escaped
// only where JSON requires it; numbers are written as the text they hold.
//
// No shared state: any thread may write any value it may read; the caller
// owns the output buffer.
#pragma once

#include <string>
#include <string_view>

#include "json/value.h"

namespace bridge {

// Appends the text of `value` to `out`; never clears it.
void write_json(const JsonValue& value, std::string& out, bool sort_keys);
// Appends one JSON string: quote, escaped text, quote.
void write_json_string(std::string_view text, std::string& out);

// Convenience: the compact text in a fresh string.
std::string to_json(const JsonValue& value);
// Convenience: the canonical text in a fresh string.
std::string canonical_text(const JsonValue& value);

}  // namespace bridge
