// The `--check` report as text for a person: one line per item, its verdict
// in a column of its own, and a last line with the outcome.
#pragma once

#include <string>

#include "check/check_line.h"

namespace bridge {

// "[ok]       ITEM: TEXT" (the verdict padded to one width). Control
// characters are shown as escapes ("\t", "\x1b") and invalid UTF-8 as
// U+FFFD, so that a setting's stray bytes are visible and cannot disturb the
// terminal.
std::string format_check_line(const CheckLine& line);

// True when no line reports a problem: the check exits with 0.
bool check_passed(const CheckReport& report);

// Every line, then "result: ..." saying whether the check passed.
std::string format_check_report(const CheckReport& report);

}  // namespace bridge
