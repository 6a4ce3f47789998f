// One TCP connection attempt to 127.0.0.1, closed again at once: does
// anything accept connections on the application's port? Sends nothing.
// Any thread may call it.
#pragma once

#include <chrono>
#include <cstdint>

namespace bridge {

enum class ConnectOutcome { Accepted, Refused, TimedOut, Failed };

struct ConnectResult {
  ConnectOutcome outcome = ConnectOutcome::Failed;
  int error = 0;  // the system's error number, Failed only
};

ConnectResult connect_to_loopback_port(std::uint16_t port, std::chrono::milliseconds limit);

}  // namespace bridge
