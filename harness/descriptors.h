// Descriptors for the tests, the demo and the benchmark, made with the calls
// every POSIX system has (macOS lacks pipe2, accept4 and the SOCK_CLOEXEC
// and SOCK_NONBLOCK flags): each is marked close-on-exec right after it is
// made, so that no program they start (the bridge, an application) inherits
// it. Plain functions; any thread.
#pragma once

#include <string_view>

#include "base/unique_fd.h"
#include "base/write_all.h"

namespace bridge::harness {

// A pipe with both ends close-on-exec. False, leaving both as they were,
// when the system refuses one.
[[nodiscard]] bool open_pipe(UniqueFd& read_end, UniqueFd& write_end);

// An IPv4 stream socket, close-on-exec, in non-blocking mode when
// `nonblocking`. Empty when the system refuses one.
UniqueFd open_tcp_socket(bool nonblocking);

// The next connection waiting on `listener`, close-on-exec and in blocking
// mode whatever the listener's mode (macOS hands a non-blocking listener's
// connections out non-blocking, Linux never does). Empty when none is
// waiting or the accept fails.
UniqueFd accept_connection(int listener);

// Sets or clears O_NONBLOCK on `fd`, keeping its other status flags; false
// when the system refuses.
[[nodiscard]] bool set_nonblocking(int fd, bool nonblocking);

// Writes all of `bytes` to `fd`, again after an interruption; false when a
// write fails (the reader has gone). The bridge's own.
using bridge::write_all;

}  // namespace bridge::harness
