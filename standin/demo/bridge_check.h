// The bridge's own diagnosis as the demo shows it: `mcp-bridge --check` run
// to its end with a chosen environment, giving its report and exit status,
// and the report's line about one item. Used by the demo's main thread only.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bridge::demo {

struct CheckRun {
  // Nothing when the check could not be started, ended by a signal, or did
  // not end within its limit (it is then killed).
  std::optional<int> exit_status;
  std::string report;  // what it wrote to standard output
};

// Runs `bridge --check` with exactly `environment` ("NAME=value" entries),
// standard input empty and standard error shared with the demo. The
// demo's blocked stop signals are unblocked in the child.
CheckRun run_bridge_check(const std::string& bridge, const std::vector<std::string>& environment,
                          std::chrono::milliseconds limit);

// One report line, "[VERDICT]  ITEM: TEXT", taken apart.
struct ReportLine {
  std::string verdict;  // "ok", "note", "warning" or "PROBLEM"
  std::string text;
};

// The line of `report` about exactly `item` ("ping", "application", a
// variable's name); nothing when there is none.
std::optional<ReportLine> report_line(std::string_view report, std::string_view item);

}  // namespace bridge::demo
