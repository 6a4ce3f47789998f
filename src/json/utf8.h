// UTF-8 checks and lossy decoding. Everything the bridge reads from outside
// (standard input lines, header lines, event lines, link targets) is decoded
// with each invalid sequence replaced by U+FFFD.
//
// Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace bridge {

bool is_valid_utf8(std::string_view bytes);

// `bytes` with each maximal invalid subsequence replaced by U+FFFD (the
// Unicode "substitution of maximal subparts" practice). Valid input comes back
// unchanged.
std::string decode_utf8_lossy(std::string_view bytes);
// The same, in place; cheap when the bytes are already valid.
void make_valid_utf8(std::string& bytes);

}  // namespace bridge
