// Starting the bridge's detached threads. The bridge has no thread pool:
// each request, each notification and each reaped child gets a thread of its
// own (requests and notifications through WorkerThreads, which lets a
// finished thread take the next piece of work). A thread that cannot be
// started (thread limit, memory) is reported to the caller, which answers
// the one request concerned; the process goes on.
#pragma once

#include <functional>

namespace bridge {

// Runs `work` on a new detached thread: 0, or the system's error number when
// the thread cannot be started (`work` is then dropped without running).
int spawn_detached(std::function<void()> work);

// Installs the handler that ends the process with a message on standard
// error when memory is exhausted.
void install_out_of_memory_handler();

// Writes `message` and a line feed to standard error, then ends the process
// at once with status 1.
[[noreturn]] void die(const char* message);

}  // namespace bridge
