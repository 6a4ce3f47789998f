// Writes to closed pipes and sockets must fail with EPIPE, never kill the
// bridge. This is the one place that arranges it.
#pragma once

namespace bridge {

// Ignores SIGPIPE for the whole process (standard output may be a closed
// pipe too). Called once at start-up; every child the bridge starts gets the
// default disposition back.
void ignore_sigpipe();

// Prepares a new socket so that sending to a closed peer yields an error
// (SO_NOSIGPIPE on macOS; nothing to do on Linux, see send_flags).
void suppress_sigpipe_on_socket(int fd);

// The flags for send(): MSG_NOSIGNAL on Linux, 0 on macOS.
int send_flags();

}  // namespace bridge
