// handle_request: the body of the worker thread that serves one client
// request. Every request goes to the application first; when nothing
// listens, "initialize" and the first page of "tools/list" are answered from
// the cache or built-in data, "tools/call" and later "tools/list" pages start
// the application, and "ping" and the empty list methods get local results.
// A tool list served from the cache is re-read after the next successful
// tool call, and a change is announced.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "core/state.h"
#include "json/value.h"
#include "transport/cancel_handle.h"

namespace bridge {

// How a request was served, for the diagnostics log: "forwarded", "answered
// locally", "from the cache", "after a launch", "failed: " and the error's
// text, or "cancelled"; and the bytes of the lines written for it.
struct RequestReport {
  std::string served = "forwarded";
  std::size_t reply_bytes = 0;

  template <typename Sent>
  void failed(const std::optional<Sent>& sent) {
    if (!sent) return;
    served = (served == "forwarded" ? "" : served + ", ") + "failed: " + sent->message;
    reply_bytes += sent->bytes;
  }
};

// Everything one worker owns.
struct RequestWork {
  std::string line;  // the line as read, line feed included: the body sent on
  JsonValue request;
  JsonValue id;
  std::shared_ptr<BridgeState> state;
  std::shared_ptr<CancelHandle> handle;
  RequestReport report = {};
};

// Serves the request to the end and removes its in-flight entry.
void handle_request(RequestWork work);

// When `result` has a "tools" Array: under `state_lock`, remembers its
// canonical text and whether it came from the cache.
void remember_tools(BridgeState& state, const JsonValue& result, bool from_cache);

// After a successful tool call that followed a cache-served tool list:
// re-reads the tools, stores them and announces a change.
void refresh_tools(BridgeState& state);

}  // namespace bridge
