// The four sinks that decide what happens to the application's messages:
// write them to the client at once, collect them, keep only the last
// result, or drop them. Each runs on the worker's own thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/state.h"
#include "json/value.h"
#include "transport/message_sink.h"

namespace bridge {

// Writes every message to the client as it arrives.
class PassThroughSink final : public MessageSink {
 public:
  explicit PassThroughSink(BridgeState& state) : state_(state) {}
  void deliver(std::string message) override;

 private:
  BridgeState& state_;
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

class DiscardingSink final : public MessageSink {
 public:
  void deliver(std::string) override {}
};

}  // namespace bridge
