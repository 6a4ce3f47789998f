// Ports on 127.0.0.1 that do not answer, for the "application not running"
// and "connect timed out" paths:
// - ClosedPort: nothing listens there; a connection is refused at once. The
//   port stays bound (without listening) while the object lives, so no other
//   program can start listening on it meanwhile.
// - NeverAcceptingListener: a listener whose accept queue is full and never
//   drained, so a new connection stays "in progress" until the client gives up.
// Both are plain objects owned by one test thread.
#pragma once

#include <cstdint>
#include <vector>

#include "base/unique_fd.h"

namespace bridge::testing {

class ClosedPort {
 public:
  ClosedPort();
  std::uint16_t port() const { return port_; }

 private:
  UniqueFd socket_;
  std::uint16_t port_ = 0;
};

class NeverAcceptingListener {
 public:
  NeverAcceptingListener();
  std::uint16_t port() const { return port_; }

 private:
  UniqueFd listener_;
  std::vector<UniqueFd> queued_;  // the connections that fill the accept queue
  std::uint16_t port_ = 0;
};

}  // namespace bridge::testing
