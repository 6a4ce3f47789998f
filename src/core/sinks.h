// The four sinks that decide what happens to the application's messages:
// write them to the client at once, collect them, keep only the last
// result, or drop them. Each runs on the worker's own thread. Through
// forward_to_app they receive the lines the client gets (id filled in,
// line-break rule applied), so what they write goes out as it is.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/state.h"
#include "json/value.h"
#include "transport/message_sink.h"

namespace bridge {

// Writes every message to the client as it arrives: the messages that one
// batch of received bytes completes go out together, at the flush that comes
// before the exchange waits for more (and at the latest when the sink goes).
class PassThroughSink final : public MessageSink {
 public:
  explicit PassThroughSink(BridgeState& state) : state_(state) {}
  ~PassThroughSink() override { flush(); }
  PassThroughSink(const PassThroughSink&) = delete;
  PassThroughSink& operator=(const PassThroughSink&) = delete;

  void deliver(std::string message) override;
  void flush() override;

 private:
  BridgeState& state_;
  std::vector<std::string> lines_;  // delivered, not yet written
};

// Keeps every message, in arrival order, for the caller to inspect.
class CollectingSink final : public MessageSink {
 public:
  void deliver(std::string message) override { messages.push_back(std::move(message)); }
  std::vector<std::string> messages;
};

// Keeps the "result" of the last message; a last message without one (or
// that is not JSON) leaves nothing.
class ResultSink final : public MessageSink {
 public:
  void deliver(std::string message) override;
  std::optional<JsonValue> result;
};


}  // namespace bridge
