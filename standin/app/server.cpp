/*
 * Opens the loopback listening socket and runs the accept loop. open_listener returns either a
 * socket or the reason it failed, in a ListenResult. bound_port reports the port actually chosen
 * when 0 was asked for. accept_forever hands each accepted descriptor to serve_connection on its
 * own detached thread, and every thread shares the one McpService, settings and log by reference.
 */
#include "app/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <memory>
#include <thread>

#include "app/connection.h"
#include "base/detached_thread.h"
#include "platform/sigpipe.h"

namespace bridge::standin {

ListenResult open_listener(std::uint16_t port) {
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM, 0));
  if (!socket) return {UniqueFd(), std::string("socket: ") + std::strerror(errno)};
  ::fcntl(socket.get(), F_SETFD, FD_CLOEXEC);
  const int on = 1;
  ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return {UniqueFd(), "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno)};
  }
  // 128 is the backlog of connections waiting for accept.
  if (::listen(socket.get(), 128) != 0) return {UniqueFd(), std::string("listen: ") + std::strerror(errno)};
  return {std::move(socket), {}};
}

std::uint16_t bound_port(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  // Returns 0 on failure, a value that no bound socket reports as its port.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

void accept_forever(int listener, McpService& service, const StandinSettings& settings, const ActivityLog& log) {
  while (true) {
    UniqueFd connection(::accept(listener, nullptr, nullptr));
    if (!connection) {
      // An aborted handshake: take the next one. Out of descriptors or
      // memory: give running connections a moment to finish first.
      if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      // Any other error, such as an invalid or closed listener, ends the loop and returns to the
      // caller.
      return;
    }
    ::fcntl(connection.get(), F_SETFD, FD_CLOEXEC);
    // TCP_NODELAY, set below, sends small writes such as progress notifications at once instead of
    // holding them back to batch them.
    const int on = 1;
    ::setsockopt(connection.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // The stand-in ignores SIGPIPE as well, so a failure here changes nothing.
    [[maybe_unused]] const int ignored = suppress_sigpipe_on_socket(connection.get());
    // The shared_ptr lets the thread's callable be copied while a single UniqueFd still owns the
    // descriptor. serve_connection takes the descriptor over by move.
    auto owned = std::make_shared<UniqueFd>(std::move(connection));
    spawn_detached([owned, &service, &settings, &log] { serve_connection(std::move(*owned), service, settings, log); });
  }
}

}  // namespace bridge::standin
