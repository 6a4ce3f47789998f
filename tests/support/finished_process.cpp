/*
 * Runs a program to its exit or to a time limit through the harness, then turns the harness result
 * into a FinishedProcess. A failed start or an overrun is reported to gtest without ending the
 * test, and whatever output was collected is still returned.
 */
#include "support/finished_process.h"

#include <signal.h>

#include <gtest/gtest.h>

#include "harness/environment.h"
#include "harness/finished_run.h"

namespace bridge::testing {

FinishedProcess run_to_end(const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment, const std::string& input,
                           std::chrono::milliseconds limit) {
  ::signal(SIGPIPE, SIG_IGN);  // the program may leave its input unread
  const harness::FinishedRun run = harness::run_to_end(
      {.arguments = arguments,
       .environment = harness::environment_entries(harness::with_sanitizer_settings(environment)),
       .errors = harness::Stream::Pipe},
      input, limit);
  if (!run.started) {
    ADD_FAILURE() << "cannot start " << arguments.front();
  } else if (!run.in_time) {
    ADD_FAILURE() << arguments.front() << " did not finish in time";
  }
  FinishedProcess result{.exit_status = std::nullopt, .output = run.output, .errors = run.errors};
  // The exit status stays empty unless the run reports an exit code, as when a signal ended the
  // program.
  if (run.exit) result.exit_status = run.exit->code;
  return result;
}

}  // namespace bridge::testing
