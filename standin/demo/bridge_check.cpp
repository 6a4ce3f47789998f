/*
 * Runs the bridge's --check mode to its end as a child process and picks single items out of the
 * report it prints. run_bridge_check fills a CheckRun from the child's output and exit code, and
 * report_line scans that text line by line.
 */
#include "demo/bridge_check.h"

#include "harness/finished_run.h"

namespace bridge::demo {

CheckRun run_bridge_check(const std::string& bridge, const std::vector<std::string>& environment,
                          std::chrono::milliseconds limit) {
  const harness::FinishedRun finished = harness::run_to_end(
      {.arguments = {bridge, "--check"}, .environment = environment, .unblock_signals = true}, {}, limit);
  CheckRun run;
  run.report = finished.output;
  if (finished.exit) run.exit_status = finished.exit->code;
  return run;
}

// Example: in "[warning]  ping: slow" the "]" is at 8, start skips the spaces to "ping", and ": "
// must follow the item directly, so item "pin" does not match. For "ping" the result is verdict
// "warning" and text "slow".
std::optional<ReportLine> report_line(std::string_view report, std::string_view item) {
  while (!report.empty()) {
    const std::size_t end = report.find('\n');
    const std::string_view line = report.substr(0, end);
    // A last line without a trailing newline is still examined.
    report = end == std::string_view::npos ? std::string_view() : report.substr(end + 1);
    const std::size_t close = line.find(']');
    if (!line.starts_with('[') || close == std::string_view::npos) continue;
    const std::size_t start = line.find_first_not_of(' ', close + 1);
    if (start == std::string_view::npos || line.substr(start, item.size()) != item) continue;
    if (line.substr(start + item.size(), 2) != ": ") continue;
    return ReportLine{std::string(line.substr(1, close - 1)), std::string(line.substr(start + item.size() + 2))};
  }
  return std::nullopt;
}

}  // namespace bridge::demo
