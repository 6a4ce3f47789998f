// handle_request: the body of the worker thread that serves one client
// request. Every request goes to the application first; when nothing
// listens, "initialize" and the first page of "tools/list" are answered from
// the cache or built-in data, "tools/call" and later "tools/list" pages start
// the application, and "ping" and the empty list methods get local results.
// A tool list served from the cache is re-read after the next successful
// tool call, and a change is announced.
#pragma once

#include <memory>
#include <string>

#include "core/state.h"
#include "json/value.h"
#include "transport/cancel_handle.h"

namespace bridge {

// Everything one worker owns.
struct RequestWork {
  std::string line;  // the line as read, line feed included: the body sent on
  JsonValue request;
  JsonValue id;
  std::shared_ptr<BridgeState> state;
  std::shared_ptr<CancelHandle> handle;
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
