/*
 * Writes text whole to standard output, returning false when that fails.
 */
#include "check/standard_output.h"

#include <unistd.h>

#include "base/write_all.h"

namespace bridge {

bool print_to_standard_output(std::string_view text) { return write_all(STDOUT_FILENO, text); }

}  // namespace bridge
