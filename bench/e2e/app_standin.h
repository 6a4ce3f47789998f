// AppStandIn: a minimal, fast stand-in for the desktop application's MCP
// endpoint, serving fixed replies on 127.0.0.1 at a port of its own. One
// thread runs an epoll loop over every connection, so that the stand-in
// costs as little as possible and the same for the bridge and for the
// driver's direct exchanges.
//
// It reads one request per connection (head and Content-Length body), picks
// the reply by the JSON-RPC method and, for "tools/call", by the tool name:
//   echo      a small result, JSON with a content length
//   blob      {"form":"json"|"chunked"|"close","size":N}: one result carrying
//             N bytes of base64 text, as JSON with a content length, as a
//             chunked event stream (64 KiB chunks) or as an event stream
//             ended by closing the connection
//   progress  {"count":N}: a chunked event stream of N progress
//             notifications, each sent by a send of its own, then the result
//   slow      {"delay_ms":D}: the small result, D milliseconds later
// "initialize" and "ping" get fixed results; notifications get 202 with no
// body. Every reply ends by closing the connection.
//
// Thread rules: construct and destroy on one thread; port() from any.
#pragma once

#include <cstdint>
#include <thread>

#include "base/unique_fd.h"

namespace bridge::bench {

class AppStandIn {
 public:
  AppStandIn();
  ~AppStandIn();
  AppStandIn(const AppStandIn&) = delete;
  AppStandIn& operator=(const AppStandIn&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  void run();

  UniqueFd listener_;
  UniqueFd stop_event_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace bridge::bench
