// The report's line on the language of the bridge's error messages: the
// locale the catalogue will use, and where the preferred languages came
// from. Reads the process's own environment (and on macOS runs the tool that
// lists the preferred languages), as the messages themselves do.
#pragma once

#include "check/check_line.h"

namespace bridge {

CheckLine language_line();

}  // namespace bridge
