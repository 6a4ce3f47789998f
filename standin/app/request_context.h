// RequestContext: what a request being served may do besides returning its
// reply: send notifications that belong to it (progress) and wait while
// watching for its cancellation. The connection that carries the request
// provides it; it is used by that connection's thread only.
#pragma once

#include <chrono>
#include <string_view>

namespace bridge::standin {

class RequestContext {
 public:
  virtual ~RequestContext() = default;

  // Sends one JSON-RPC notification text to the client as part of the reply;
  // false when the client can no longer receive it.
  virtual bool notify(std::string_view message) = 0;
  // Waits for `duration`; false as soon as the request is cancelled (its
  // connection ended or the client sent "notifications/cancelled").
  virtual bool wait(std::chrono::milliseconds duration) = 0;
};

}  // namespace bridge::standin
