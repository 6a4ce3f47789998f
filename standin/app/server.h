// The stand-in's listening socket on 127.0.0.1 and its accept loop, which
// gives every connection a thread of its own so that a long tool call never
// holds up a ping or a cancellation.
//
// Thread rules: open_listener on any thread; accept_forever on one thread,
// which it never leaves. The McpService, settings and log must outlive the
// process's last connection thread (the stand-in keeps them until exit).
#pragma once

#include <cstdint>
#include <string>

#include "app/activity_log.h"
#include "app/mcp_service.h"
#include "app/settings.h"
#include "base/unique_fd.h"

namespace bridge::standin {

struct ListenResult {
  UniqueFd socket;
  std::string error;  // why there is no socket
};

// A socket listening on 127.0.0.1:`port` (0 picks a free port).
[[nodiscard]] ListenResult open_listener(std::uint16_t port);
// The port a listening socket is bound to.
std::uint16_t bound_port(int fd);

// Accepts connections and serves each on a detached thread; returns only if
// accepting fails for good.
void accept_forever(int listener, McpService& service, const StandinSettings& settings, const ActivityLog& log);

}  // namespace bridge::standin
