// FinishedProcess: a program run to its end, as a person runs it in a
// terminal: arguments, an environment, a little standard input, and then its
// standard output, standard error and exit status. For the bridge's
// command-line options ("--check", "--version", "--help").
//
//   auto run = run_to_end({MCP_BRIDGE_BINARY, "--version"}, {{"LANG", "C"}});
//   EXPECT_EQ(run.exit_status, 0);
//
// The run is bounded by a generous limit: a program that does not end is
// killed and the test fails instead of hanging. The sanitizer settings of
// the test process reach the program, as with BridgeProcess.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bridge::testing {

struct FinishedProcess {
  std::optional<int> exit_status;  // nothing when killed by a signal or never started
  std::string output;
  std::string errors;
};

// Runs `arguments` (the program's path first) with exactly `environment`
// (plus the sanitizer settings), writes `input` to its standard input and
// closes it, and collects everything it writes until it exits.
FinishedProcess run_to_end(const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment, const std::string& input = {},
                           std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace bridge::testing
