#include "transport/http_exchange.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/sigpipe.h"
#include "transport/response_reader.h"

namespace bridge {
namespace {

using Clock = std::chrono::steady_clock;

// A connected socket, or the error that ends the exchange.
struct Connection {
  UniqueFd socket;
  ExchangeError failure;
};

// How a failed connect ends the exchange: the application is taken to be
// not listening when the connection is refused, would block or timed out.
ExchangeError connect_failure(int error) {
  if (error == ECONNREFUSED || error == EAGAIN || error == EWOULDBLOCK || error == ETIMEDOUT) {
    return ExchangeError::unreachable();
  }
  return ExchangeError::failed(os_error_text(error));
}

Connection connect_failed(int error) { return {UniqueFd(), connect_failure(error)}; }

// An IPv4 stream socket, close-on-exec, in non-blocking mode for its
// connect. Where the system allows, both come with the socket itself, which
// saves two calls per exchange.
UniqueFd open_socket() {
#if defined(SOCK_CLOEXEC) && defined(SOCK_NONBLOCK)
  return UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
#else
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM, 0));
  if (!socket || ::fcntl(socket.get(), F_SETFD, FD_CLOEXEC) != 0) return UniqueFd();
  if (::fcntl(socket.get(), F_SETFL, O_NONBLOCK) != 0) return UniqueFd();
  return socket;
#endif
}

// Back to blocking mode once the connect has been started. The socket is
// fresh, so non-blocking is the only status flag it has, and clearing all of
// them needs no look at them first.
bool make_blocking(int fd) { return ::fcntl(fd, F_SETFL, 0) == 0; }

// Waits for a connect in progress to finish, within the connect limit.
Connection wait_for_connect(UniqueFd socket) {
  const Clock::time_point start = Clock::now();
  for (;;) {
    const auto elapsed = Clock::now() - start;
    if (elapsed >= kConnectTimeout) return {UniqueFd(), ExchangeError::unreachable()};
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(kConnectTimeout - elapsed);
    pollfd entry{socket.get(), POLLOUT, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(remaining.count(), 1)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return connect_failed(errno);
    }
    if (ready == 0) continue;
    if ((entry.revents & (POLLHUP | POLLERR)) != 0) {
      int pending = 0;
      socklen_t length = sizeof pending;
      if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &pending, &length) != 0) return connect_failed(errno);
      if (pending != 0) return connect_failed(pending);
      return {UniqueFd(), ExchangeError::failed("no error set after POLLHUP")};
    }
    return {std::move(socket), {}};
  }
}

// Connects to 127.0.0.1:`port` within kConnectTimeout.
Connection connect_to_loopback(std::uint16_t port) {
  UniqueFd socket = open_socket();
  if (!socket) return connect_failed(errno);
  if (const int error = suppress_sigpipe_on_socket(socket.get()); error != 0) return connect_failed(error);

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

  const int connected = ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int connect_error = errno;
  if (!make_blocking(socket.get())) return connect_failed(errno);

  if (connected == 0) return {std::move(socket), {}};
  // An interrupted non-blocking connect goes on in the background, like one
  // in progress.
  if (connect_error == EINPROGRESS || connect_error == EINTR) return wait_for_connect(std::move(socket));
  return connect_failed(connect_error);
}

// A close-on-exec duplicate of `fd`, or an invalid descriptor (errno set).
UniqueFd duplicate(int fd) { return UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0)); }

void set_socket_options(int fd, std::optional<std::chrono::milliseconds> receive_timeout) {
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // a failure is harmless
  if (receive_timeout) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(*receive_timeout).count();
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(micros / 1000000);
    limit.tv_usec = static_cast<suseconds_t>(micros % 1000000);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);  // a failure is harmless
  }
}

// Sends all of `data`; the failure text otherwise.
std::optional<std::string> send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const std::size_t length = std::min<std::size_t>(data.size(), INT_MAX);
    const ssize_t sent = ::send(fd, data.data(), length, send_flags());
    if (sent < 0) {
      if (errno == EINTR) continue;
      return os_error_text(errno);
    }
    if (sent == 0) return std::string("failed to write whole buffer");
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return std::nullopt;
}

// A failure after the connection was made: a cancellation explains it best.
ExchangeError failure_after_connect(const CancelHandle* handle, std::string text) {
  if (handle != nullptr && handle->is_cancelled()) return ExchangeError::cancelled();
  return ExchangeError::failed(std::move(text));
}

}  // namespace

std::string build_request_head(const ExchangeTarget& target, std::size_t body_length) {
  std::string head;
  head.reserve(256 + target.authorization.size());
  head += "POST /mcp HTTP/1.1\r\n";
  head += "Host: 127.0.0.1:" + std::to_string(target.port) + "\r\n";
  head += "Connection: close\r\n";
  head += "Content-Type: application/json\r\n";
  head += "Accept: application/json, text/event-stream\r\n";
  head += "Authorization: " + target.authorization + "\r\n";
  head += "Content-Length: " + std::to_string(body_length) + "\r\n";
  head += "\r\n";
  return head;
}

ExchangeResult post_to_app(const ExchangeTarget& target, std::string_view body,
                           const std::shared_ptr<CancelHandle>& handle,
                           std::optional<std::chrono::milliseconds> read_timeout, MessageSink& sink) {
  if (!target.configured()) return ExchangeError::http_status(401);

  Connection connection = connect_to_loopback(target.port);
  if (!connection.socket) return connection.failure;
  const int fd = connection.socket.get();

  if (handle) {
    // A failed duplicate registers none, which still closes the descriptor
    // of an earlier exchange with this handle.
    handle->register_socket(duplicate(fd));
    // `cancel` stores the flag before it looks at the slot: either it found
    // our socket and shut it down, or we see the flag here.
    if (handle->is_cancelled()) {
      handle->shutdown_socket();
      return ExchangeError::cancelled();
    }
  }

  std::optional<std::chrono::milliseconds> receive_timeout = read_timeout;
  if (!receive_timeout && handle) receive_timeout = kCancelPollInterval;
  set_socket_options(fd, receive_timeout);

  const std::string head = build_request_head(target, body.size());
  // The head and the body go out through the connection's own descriptor:
  // the exchange reads and writes on one thread, one after the other, so a
  // descriptor of its own for writing (two more calls) would buy nothing.
  std::optional<std::string> send_failure = send_all(fd, head);
  if (!send_failure) send_failure = send_all(fd, body);
  if (send_failure) return failure_after_connect(handle.get(), std::move(*send_failure));

  ResponseReader reader(std::move(connection.socket), handle.get());
  return read_response(reader, handle.get(), sink, target.max_message_bytes);
}

}  // namespace bridge
