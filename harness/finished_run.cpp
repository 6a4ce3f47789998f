/*
 * Runs a child program to its end with its input and output on pipes. All of the input is written
 * and closed first. Standard output and standard error are then drained together under one
 * deadline, and the exit status is awaited with whatever time that deadline leaves. Polling both
 * pipes at once keeps either one from filling and stalling the child while the other is read.
 */
#include "harness/finished_run.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "harness/deadline.h"
#include "harness/descriptors.h"

namespace bridge::harness {

bool read_until_both_end(UniqueFd& output, UniqueFd& errors, std::string& output_text, std::string& errors_text,
                         const Deadline& deadline) {
  while (output || errors) {
    pollfd entries[2] = {{output.get(), POLLIN, 0}, {errors.get(), POLLIN, 0}};
    const int ready = ::poll(entries, 2, deadline.remaining_ms());
    // A signal only restarts the poll, and remaining_ms() then yields a shorter wait, so the
    // deadline still holds.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    UniqueFd* streams[2] = {&output, &errors};
    std::string* texts[2] = {&output_text, &errors_text};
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

FinishedRun run_to_end(ChildOptions options, std::string_view input, std::chrono::milliseconds limit) {
  FinishedRun run;
  options.input = Stream::Pipe;
  options.output = Stream::Pipe;
  ChildProcess program(options);
  if (!program.started()) return run;
  run.started = true;
  // A program that does not read its input is fine; the writer ignores
  // SIGPIPE where that matters to it.
  (void)write_all(program.input().get(), input);
  // Closing the input gives the child end of file, so a program that reads to the end can finish.
  program.input().reset();

  const Deadline deadline(limit);
  if (!read_until_both_end(program.output(), program.errors(), run.output, run.errors, deadline)) {
    return run;  // killed as `program` goes
  }
  run.exit = program.wait_exit(deadline.remaining());
  run.in_time = run.exit.has_value();
  return run;
}

}  // namespace bridge::harness
