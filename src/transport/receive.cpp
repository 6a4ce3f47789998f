/*
 * Wraps recv: a positive count is data, zero is end of stream, EINTR repeats the call, and with a
 * handle an expired timeout repeats until the handle reports cancellation; any other error returns
 * its errno.
 */
#include "transport/receive.h"

#include <sys/socket.h>

#include <cerrno>

#include "transport/cancel_handle.h"

namespace bridge {

ReceiveResult receive(int fd, char* buffer, std::size_t capacity, const CancelHandle* handle) {
  for (;;) {
    const ssize_t received = ::recv(fd, buffer, capacity, 0);
    if (received > 0) return {ReceiveResult::Kind::Data, static_cast<std::size_t>(received), 0};
    if (received == 0) return {ReceiveResult::Kind::EndOfStream};
    const int error = errno;
    if (error == EINTR) continue;
    const bool timed_out = error == EAGAIN || error == EWOULDBLOCK || error == ETIMEDOUT;
    if (handle != nullptr && timed_out) {
      if (handle->is_cancelled()) return {ReceiveResult::Kind::Cancelled};
      continue;
    }
    // Without a handle even a timed-out receive ends up here as an ordinary error.
    return {ReceiveResult::Kind::Error, 0, error};
  }
}

}  // namespace bridge
