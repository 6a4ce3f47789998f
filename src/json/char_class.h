// The byte classes of JSON text shared by the parser and the skipping scan.
// Pure inline functions; any thread.
#pragma once

namespace bridge::json_chars {

inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Exactly the four whitespace bytes of JSON; most bytes fail the first test.
inline bool is_whitespace(unsigned char c) { return c <= ' ' && (c == ' ' || c == '\n' || c == '\r' || c == '\t'); }

// A byte that may stand in a number token (the token is checked as a whole).
inline bool is_number_byte(unsigned char c) {
  return is_digit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

}  // namespace bridge::json_chars
