// Writing a whole text to standard output for the command-line options
// (the report, the usage, the version). Main thread only, before the
// bridge's own output channel exists.
#pragma once

#include <string_view>

namespace bridge {

// False when the text could not be written whole (a closed pipe, a full disk).
[[nodiscard]] bool print_to_standard_output(std::string_view text);

}  // namespace bridge
