#include "harness/finished_run.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "harness/deadline.h"
#include "harness/descriptors.h"

namespace bridge::harness {
namespace {

// Reads both streams (an empty one counts as ended) until both have ended;
// false when the deadline passes.
bool collect(UniqueFd& output, UniqueFd& errors, FinishedRun& run, const Deadline& deadline) {
  while (output || errors) {
    pollfd entries[2] = {{output.get(), POLLIN, 0}, {errors.get(), POLLIN, 0}};
    const int ready = ::poll(entries, 2, deadline.remaining_ms());
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    UniqueFd* streams[2] = {&output, &errors};
    std::string* texts[2] = {&run.output, &run.errors};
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

FinishedRun run_to_end(ChildOptions options, std::string_view input, std::chrono::milliseconds limit) {
  FinishedRun run;
  options.pipe_input = true;
  options.pipe_output = true;
  ChildProcess program(options);
  if (!program.started()) return run;
  run.started = true;
  // A program that does not read its input is fine; the writer ignores
  // SIGPIPE where that matters to it.
  (void)write_all(program.input().get(), input);
  program.input().reset();

  const Deadline deadline(limit);
  if (!collect(program.output(), program.errors(), run, deadline)) return run;  // killed as `program` goes
  run.exit = program.wait_exit(deadline.remaining());
  run.in_time = run.exit.has_value();
  return run;
}

}  // namespace bridge::harness
