// MessageSink: receives each JSON-RPC message text of the application's
// reply, on the exchange's own thread, in arrival order. For an event stream
// it is called while the response is still being read.
#pragma once

#include <string>

namespace bridge {

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void deliver(std::string message) = 0;
};

}  // namespace bridge
