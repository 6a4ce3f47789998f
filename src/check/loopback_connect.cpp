#include "check/loopback_connect.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "base/unique_fd.h"

namespace bridge {
namespace {

using Clock = std::chrono::steady_clock;

// A refusal and a time-out get outcomes of their own because connection_line gives each its own
// advice; any other number is kept for its text.
ConnectResult result_of(int error) {
  if (error == 0) return {ConnectOutcome::Accepted, 0};
  if (error == ECONNREFUSED) return {ConnectOutcome::Refused, 0};
  if (error == ETIMEDOUT) return {ConnectOutcome::TimedOut, 0};
  return {ConnectOutcome::Failed, error};
}

// A close-on-exec socket in non-blocking mode; `error` says why not.
UniqueFd open_non_blocking_socket(int& error) {
  // The error number is saved whichever of socket or the two fcntl calls failed.
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM, 0));
  if (socket && ::fcntl(socket.get(), F_SETFD, FD_CLOEXEC) == 0 && ::fcntl(socket.get(), F_SETFL, O_NONBLOCK) == 0) {
    return socket;
  }
  error = errno;
  return UniqueFd();
}

// The time left is worked out again on each pass, so an interrupted poll cannot stretch the total
// wait. ceil turns 0.4 ms left into a 1 ms wait; truncating would give 0, and poll would return at
// once. The clamp to INT_MAX keeps a very long limit within poll's int argument.
ConnectResult wait_for_connect(int fd, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return {ConnectOutcome::TimedOut, 0};
    pollfd entry{fd, POLLOUT, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::min<decltype(left)>(left, INT_MAX)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return result_of(errno);
    // poll returned without any ready descriptor; the next pass finds no time left and reports
    // TimedOut.
    if (ready == 0) continue;
    int pending = 0;
    socklen_t length = sizeof pending;
    // Once the socket is writable, SO_ERROR holds the result of the connect: 0 for accepted,
    // ECONNREFUSED for refused.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0) return result_of(errno);
    return result_of(pending);
  }
}

}  // namespace

ConnectResult connect_to_loopback_port(std::uint16_t port, std::chrono::milliseconds limit) {
  // The deadline is taken before the socket is opened, so the limit also covers the socket's
  // setup.
  const Clock::time_point deadline = Clock::now() + limit;
  int error = 0;
  UniqueFd socket = open_non_blocking_socket(error);
  if (!socket) return {ConnectOutcome::Failed, error};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    return {ConnectOutcome::Accepted, 0};
  }
  // On a non-blocking socket an interrupted connect goes on by itself, so EINTR is waited on like
  // EINPROGRESS.
  if (errno != EINPROGRESS && errno != EINTR) return result_of(errno);
  return wait_for_connect(socket.get(), deadline);
}

}  // namespace bridge
