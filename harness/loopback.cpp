#include "harness/loopback.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include "harness/descriptors.h"

namespace bridge::harness {

sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

std::optional<std::uint16_t> bind_to_loopback(int socket, std::uint16_t port) {
  sockaddr_in address = loopback_address(port);
  socklen_t length = sizeof address;
  if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return std::nullopt;
  }
  return ntohs(address.sin_port);
}

std::uint16_t pick_free_port() {
  const UniqueFd probe = open_tcp_socket(/*nonblocking=*/false);
  if (!probe) return 0;
  // The probe socket closes on return, freeing the port, but another process may take it before
  // the caller does.
  return bind_to_loopback(probe.get()).value_or(0);
}

UniqueFd connect_to_loopback(std::uint16_t port) {
  UniqueFd socket = open_tcp_socket(/*nonblocking=*/false);
  const sockaddr_in address = loopback_address(port);
  if (!socket || ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return UniqueFd();
  }
  return socket;
}

}  // namespace bridge::harness
