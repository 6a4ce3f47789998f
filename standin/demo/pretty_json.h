// Pretty JSON for people: what fits in the line width stays on one line
// ({"a": 1, "b": [2, 3]}), larger objects and arrays are broken over lines
// with two spaces of indent down to a depth limit (deeper values, such as a
// tool's input schema, keep to one line, their inner levels shown as {…}
// when they do not fit), and long strings (base64 image data) are cut to
// their beginning and their length. Pure functions, safe
// from any thread.
#pragma once

#include <cstddef>
#include <string>

#include "json/value.h"

namespace bridge::demo {

struct PrettyOptions {
  std::size_t width = 100;           // line width to fit in
  std::size_t max_string = 160;      // longer strings are shortened
  std::size_t max_depth = 4;         // deeper containers stay on one line
  std::size_t first_indent = 0;      // columns already used on the first line
};

std::string pretty_json(const JsonValue& value, const PrettyOptions& options = {});

}  // namespace bridge::demo
