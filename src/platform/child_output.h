// Reading what a child process writes into a pipe, within a time limit, and
// reaping the child. A tool that hangs (or keeps its output open) cannot hold
// the caller past the deadline: it is killed and reaped instead.
//
// POSIX only; any thread may call it for a child of its own. The caller owns
// the descriptor and must have closed its copy of the pipe's write end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace bridge {

// Everything `child` writes into `fd` up to the end of its output, once the
// child has exited as well (its exit status is not examined; a read error
// ends the output early). Nothing when `deadline` passes first: the child is
// then killed with SIGKILL and reaped, the reaping bounded too (a child that
// even SIGKILL cannot end within a second is left behind). Nothing as well
// when the child cannot be waited for.
std::optional<std::string> read_child_output(int fd, pid_t child, std::chrono::steady_clock::time_point deadline);

}  // namespace bridge
