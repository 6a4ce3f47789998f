// BridgeSession: the bridge as the demo's child process, spoken to the way
// an MCP client speaks to it: one JSON-RPC message per line on its standard
// input, one per line back on its standard output. Every message that goes
// either way is shown in the transcript. Used by the demo's main thread only.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "demo/transcript.h"
#include "harness/child_process.h"
#include "harness/line_reader.h"
#include "json/value.h"

namespace bridge::demo {

class BridgeSession {
 public:
  // Starts `executable` with exactly `environment` ("NAME=value" entries).
  BridgeSession(const std::string& executable, const std::vector<std::string>& environment, Transcript& transcript);
  ~BridgeSession();
  BridgeSession(const BridgeSession&) = delete;
  BridgeSession& operator=(const BridgeSession&) = delete;

  bool started() const { return child_.started(); }
  // Whether the bridge's output has ended (it exited or closed it).
  bool output_ended() const { return output_.ended(); }

  // Writes `message` as one line; false when the bridge's input is closed.
  bool send(const JsonValue& message);
  // The next message from the bridge, shown as it arrives; nothing on end of
  // output or when `timeout` passes.
  std::optional<JsonValue> receive(std::chrono::milliseconds timeout);
  // Receives until a message satisfies `wanted`, which is returned; the
  // messages before it are appended to `others` when given.
  std::optional<JsonValue> receive_until(const std::function<bool(const JsonValue&)>& wanted,
                                         std::chrono::milliseconds timeout, std::vector<JsonValue>* others = nullptr);
  // The reply to the request with the numeric id `id`.
  std::optional<JsonValue> reply_to(int id, std::chrono::milliseconds timeout, std::vector<JsonValue>* others = nullptr);

  // Closes the bridge's input (the client goes away) and waits for it to
  // end; its exit status, or nothing when it did not end in time.
  std::optional<int> finish(std::chrono::milliseconds timeout);

 private:
  Transcript& transcript_;
  harness::ChildProcess child_;
  harness::LineReader output_;
};

}  // namespace bridge::demo
