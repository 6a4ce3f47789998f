#include "support/loopback_ports.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "harness/descriptors.h"
#include "harness/loopback.h"

namespace bridge::testing {
namespace {

// A close-on-exec socket bound to 127.0.0.1 on an ephemeral port.
UniqueFd bind_ephemeral(std::uint16_t& port) {
  UniqueFd socket = harness::open_tcp_socket(/*nonblocking=*/false);
  const auto bound = harness::bind_to_loopback(socket.get());
  if (!bound) ADD_FAILURE() << "cannot bind to 127.0.0.1: " << std::strerror(errno);
  port = bound.value_or(0);
  return socket;
}

// Starts a connection to `port`; true when it completes within `limit`.
bool connect_within(std::uint16_t port, std::chrono::milliseconds limit, UniqueFd& client) {
  client.reset(::socket(AF_INET, SOCK_STREAM, 0));
  ::fcntl(client.get(), F_SETFD, FD_CLOEXEC);
  ::fcntl(client.get(), F_SETFL, O_NONBLOCK);
  const sockaddr_in address = harness::loopback_address(port);
  if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
  if (errno != EINPROGRESS) return false;
  pollfd entry{client.get(), POLLOUT, 0};
  return ::poll(&entry, 1, static_cast<int>(limit.count())) == 1 && (entry.revents & (POLLERR | POLLHUP)) == 0;
}

#ifdef __linux__
// Linux reports a listener's accept queue in TCP_INFO: its length in
// tcpi_unacked, its limit in tcpi_sacked. New connections are dropped once the
// length exceeds the limit.
bool accept_queue_full(int listener) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (::getsockopt(listener, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return false;
  return info.tcpi_unacked > info.tcpi_sacked;
}
#endif

}  // namespace

ClosedPort::ClosedPort() { socket_ = bind_ephemeral(port_); }

NeverAcceptingListener::NeverAcceptingListener() {
  listener_ = bind_ephemeral(port_);
  if (::listen(listener_.get(), 0) != 0) ADD_FAILURE() << "listen failed: " << std::strerror(errno);
#ifdef __linux__
  // One queued connection fills a queue of backlog 0. The server side counts
  // it when the handshake's last packet is processed, a moment after the
  // client sees the connection made.
  UniqueFd client;
  if (!connect_within(port_, std::chrono::seconds(30), client)) ADD_FAILURE() << "cannot fill the accept queue";
  queued_.push_back(std::move(client));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!accept_queue_full(listener_.get())) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the accept queue did not fill";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
#else
  // Elsewhere: queue connections until one no longer completes.
  for (int attempt = 0; attempt < 1024; ++attempt) {
    UniqueFd client;
    const bool connected = connect_within(port_, std::chrono::milliseconds(500), client);
    if (!connected) return;
    queued_.push_back(std::move(client));
  }
  ADD_FAILURE() << "the accept queue did not fill";
#endif
}

}  // namespace bridge::testing
