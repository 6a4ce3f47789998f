// skip_json_value: passes over one JSON value exactly as parse_json reads it,
// without building anything. A caller that only needs to know where a value
// ends, or that a text is JSON at all, pays one scan instead of a parse:
// strings go by at the vector speed of the parser's own scan, and nothing is
// copied or allocated.
//
// The rules are parse_json's, leniencies included (any decimal floating-point
// number text; broken surrogate escapes), and so is the nesting limit.
// Pure functions over the caller's bytes; any thread.
#pragma once

namespace bridge {

// The position after the value that starts at `p` (no white space before
// it), or nullptr where parse_json would refuse it. `depth` is the value's
// nesting level: 0 for a whole text, one more for each enclosing container.
const unsigned char* skip_json_value(const unsigned char* p, const unsigned char* end, int depth);

// The same for a string at its opening quote; `escaped` is set when the
// string holds an escape, so that its bytes are not its text.
const unsigned char* skip_json_string(const unsigned char* p, const unsigned char* end, bool& escaped);

// True when [p, end) is a number text that parse_json accepts: an optional
// minus, digits with at most one point (at least one digit in all, so 007,
// 5. and -.5 pass), then optionally e or E, a sign and digits.
bool is_json_number_text(const unsigned char* p, const unsigned char* end);

}  // namespace bridge
