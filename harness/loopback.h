// Addresses and ports on 127.0.0.1 for the tests, the demo, the fuzz targets
// and the benchmark: the address of a port, binding a socket there (port 0:
// any free one), a port free a moment ago, and a blocking connection.
// Plain functions; any thread.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>

#include "base/unique_fd.h"

namespace bridge::harness {

// 127.0.0.1:`port`.
sockaddr_in loopback_address(std::uint16_t port);

// Binds `socket` to 127.0.0.1:`port` (0: a port the system picks); the port
// it is bound to, or nothing when the bind fails.
std::optional<std::uint16_t> bind_to_loopback(int socket, std::uint16_t port = 0);

// A port on 127.0.0.1 that nothing listened on a moment ago; 0 on failure.
std::uint16_t pick_free_port();

// A blocking, close-on-exec connection to 127.0.0.1:`port`; empty when
// nothing accepts it.
UniqueFd connect_to_loopback(std::uint16_t port);

}  // namespace bridge::harness
