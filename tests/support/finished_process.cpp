#include "support/finished_process.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "harness/child_process.h"
#include "harness/deadline.h"
#include "harness/descriptors.h"
#include "harness/environment.h"

namespace bridge::testing {
namespace {

// Reads both streams until both have ended; false when the deadline passes.
bool collect(UniqueFd& output, UniqueFd& errors, FinishedProcess& result, const harness::Deadline& deadline) {
  while (output || errors) {
    pollfd entries[2] = {{output.get(), POLLIN, 0}, {errors.get(), POLLIN, 0}};
    const int ready = ::poll(entries, 2, deadline.remaining_ms());
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    UniqueFd* streams[2] = {&output, &errors};
    std::string* texts[2] = {&result.output, &result.errors};
    for (int i = 0; i < 2; ++i) {
      if (entries[i].revents == 0) continue;
      char block[65536];
      const ssize_t n = ::read(streams[i]->get(), block, sizeof block);
      if (n > 0) {
        texts[i]->append(block, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        streams[i]->reset();
      }
    }
  }
  return true;
}

}  // namespace

FinishedProcess run_to_end(const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment, const std::string& input,
                           std::chrono::milliseconds limit) {
  ::signal(SIGPIPE, SIG_IGN);  // the program may leave its input unread
  FinishedProcess result;
  harness::ChildProcess program({.arguments = arguments,
                                 .environment = harness::environment_entries(harness::with_sanitizer_settings(environment)),
                                 .pipe_errors = true});
  if (!program.started()) {
    ADD_FAILURE() << "cannot start " << arguments.front();
    return result;
  }
  (void)harness::write_all(program.input().get(), input);  // a program that does not read its input: fine
  program.input().reset();

  const harness::Deadline deadline(limit);
  if (!collect(program.output(), program.errors(), result, deadline)) {
    ADD_FAILURE() << arguments.front() << " did not finish its output in time";
    program.kill_and_reap();
    return result;
  }
  const auto exit = program.wait_exit(deadline.remaining());
  if (!exit) {
    ADD_FAILURE() << arguments.front() << " did not exit in time";
    return result;  // killed and reaped as `program` goes
  }
  result.exit_status = exit->code;
  return result;
}

}  // namespace bridge::testing
