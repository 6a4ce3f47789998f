// Unicode white space (the White_Space property) in UTF-8 text: the bridge
// ignores input lines that hold nothing else.
#pragma once

#include <string_view>

namespace bridge {

// `text` without the white space at both ends.
std::string_view trim_unicode_whitespace(std::string_view text);
inline bool is_unicode_blank(std::string_view text) { return trim_unicode_whitespace(text).empty(); }

}  // namespace bridge
