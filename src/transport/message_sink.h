// MessageSink: receives each JSON-RPC message text of the application's
// reply, on the exchange's own thread, in arrival order. For an event stream
// it is called while the response is still being read.
//
// `flush` is called when the exchange has handed over every message it could
// decode from the bytes received so far and is about to wait for more, and
// once more when the exchange ends, whatever its result. A sink that writes
// messages on may hold the ones delivered since the last flush and write
// them together then: no message waits for the application, and a burst of
// small messages (progress notifications) costs one write instead of one
// each.
#pragma once

#include <string>

namespace bridge {

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void deliver(std::string message) = 0;
  virtual void flush() {}
};

// Drops every message: for exchanges whose reply nobody reads (probes,
// notifications).
class DiscardingSink final : public MessageSink {
 public:
  void deliver(std::string) override {}
};

}  // namespace bridge
