// log_text: a text from outside (a method name, an id, a path) made safe for
// one line of the diagnostics log: control characters escaped, and at most
// `limit` bytes kept (cut at a character boundary, "..." added).
// Pure function; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bridge {

std::string log_text(std::string_view text, std::size_t limit = 120);

}  // namespace bridge
