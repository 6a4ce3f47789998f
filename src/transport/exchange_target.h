// ExchangeTarget: what one exchange needs to reach the application: the
// port on 127.0.0.1, the Authorization header's value, and the size limit
// of one message of the reply. Plain value; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "transport/exchange_result.h"

namespace bridge {

struct ExchangeTarget {
  std::uint16_t port = 0;  // 0 when the bridge is not configured: no exchange is made
  std::string authorization;
  std::uint64_t max_message_bytes = kNoMessageLimit;

  bool configured() const { return port != 0; }
};

}  // namespace bridge
