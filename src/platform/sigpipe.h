// Writes to closed pipes and sockets must fail with EPIPE, never kill the
// bridge. This is the one place that arranges it, in two layers:
// - the process ignores SIGPIPE (standard output may be a closed pipe too);
// - every socket send also suppresses the signal by itself (MSG_NOSIGNAL on
//   Linux, the SO_NOSIGPIPE socket option on macOS), so the transport stays
//   safe in processes that never called ignore_sigpipe (tests, benchmarks).
//
// An ignored signal stays ignored across exec: every child the bridge starts
// must get the default disposition back (the launchers reset every signal in
// the child they start). The functions are safe to call from any thread.
#pragma once

namespace bridge {

// Ignores SIGPIPE for the whole process. Called once at start-up.
void ignore_sigpipe();

// Prepares a new socket so that sending to a closed peer yields an error
// instead of a signal (SO_NOSIGPIPE on macOS; nothing to do on Linux, see
// send_flags). Returns 0, or the errno value of a failed option call.
[[nodiscard]] int suppress_sigpipe_on_socket(int fd);

// The flags for send(): MSG_NOSIGNAL on Linux, 0 on macOS.
int send_flags();

}  // namespace bridge
