// One line of the `--check` report: a verdict, the item it is about (a
// setting's variable name, "profile directory", "ping", ...) and the
// finding, with what to do when something is wrong. Plain values; the items
// build them and report_text prints them.
#pragma once

#include <string>
#include <vector>

namespace bridge {

enum class Verdict {
  Ok,       // as it should be
  Note,     // worth knowing, harmless (the application is not running, no cache yet)
  Warning,  // the bridge works, but less well than it could (it cannot start the application)
  Problem,  // the bridge cannot reach the application as set up; the check fails
};

struct CheckLine {
  Verdict verdict = Verdict::Ok;
  std::string item;
  std::string text;

  friend bool operator==(const CheckLine&, const CheckLine&) = default;
};

using CheckReport = std::vector<CheckLine>;

}  // namespace bridge
