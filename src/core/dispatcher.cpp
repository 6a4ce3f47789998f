/*
 * Routes each client request to the application and decides what happens when it is not running.
 * When the bridge is configured, initialize and tools/list collect their replies so results can be
 * cached and the tools snapshot taken before writing, while tools/call and every other method
 * stream replies through a pass-through sink. When the application is down, initialize answers
 * from the cache or a built-in result, tools/list from the cache or by launching, tools/call by
 * launching, and other methods with a local result or "method not found". handle_request times and
 * logs the work, then releases its in-flight slot under state_lock. refresh_tools re-reads the
 * tools after a cached list was served and notifies the client when they changed.
 */
#include "core/dispatcher.h"

#include "cache/tools_cache.h"
#include "core/forwarding.h"
#include "core/output.h"
#include "core/sinks.h"
#include "json/parser.h"
#include "json/writer.h"
#include "lifecycle/launch.h"
#include "log/log_text.h"

#include <chrono>

namespace bridge {
namespace {

// Answered as protocolVersion when the request carries no string one.
constexpr const char* kDefaultProtocolVersion = "2025-06-18";

// Echoes the client's own protocolVersion when it is a string, and advertises listChanged so the
// client accepts the notification that refresh_tools sends.
JsonValue built_in_initialize_result(const JsonValue& request) {
  const JsonValue* params = find_member(request, "params");
  const JsonValue* version = params ? find_member(*params, "protocolVersion") : nullptr;
  return make_object({
      {"protocolVersion", version && version->is_string() ? deep_copy(*version) : make_string(kDefaultProtocolVersion)},
      {"capabilities", make_object({{"tools", make_object({{"listChanged", JsonValue::boolean(true)}})}})},
      {"serverInfo", make_object({{"name", make_string("zeveziraze-vareze")},
                                  {"title", make_string("Vantelo VIP Canvas")},
                                  {"version", make_string("4.4.8")}})},
  });
}

// The result of a method the bridge answers itself while the application is
// down; nothing for methods it does not know.
std::optional<JsonValue> local_result(std::string_view method) {
  // Empty answers for methods whose lists the bridge can give without the application; ping's
  // result is an empty object.
  if (method == "ping") return make_object({});
  if (method == "prompts/list") return make_object({{"prompts", JsonValue::array()}});
  if (method == "resources/list") return make_object({{"resources", JsonValue::array()}});
  if (method == "resources/templates/list") return make_object({{"resourceTemplates", JsonValue::array()}});
  return std::nullopt;
}

// A first page has no params, no cursor or a null cursor; only such a request may be answered from
// the cache, which holds an unpaged list.
bool is_first_page(const JsonValue& request) {
  const JsonValue* params = find_member(request, "params");
  if (params == nullptr) return true;
  const JsonValue* cursor = find_member(*params, "cursor");
  return cursor == nullptr || cursor->is_null();
}

// Held replies are written only when the request was not cancelled.
void write_held_messages(BridgeState& state, const CancelHandle& handle, const std::vector<std::string>& messages) {
  if (handle.is_cancelled() || messages.empty()) return;
  // An empty batch writes nothing.
  write_lines(state, messages);
}

// After an exchange that reached the application: the error reply of a
// failure, or of a completed exchange without a response.
void finish_forwarded(RequestWork& work, const ForwardOutcome& outcome) {
  // Reply bytes are counted whether the exchange failed or not.
  work.report.reply_bytes += outcome.line_bytes();
  if (outcome.kind() == ForwardOutcome::Kind::Failed) {
    work.report.failed(send_failure_reply(*work.state, work.id, *work.handle, outcome.error()));
  } else {
    work.report.failed(answer_if_unanswered(*work.state, work.id, *work.handle, outcome));
  }
}

void serve_initialize(RequestWork& work) {
  BridgeState& state = *work.state;
  // Collected rather than passed on, so each result is cached before the client sees it.
  CollectingSink sink;
  const ForwardOutcome outcome = forward_to_app(state, work.line, work.id, work.handle, sink);
  switch (outcome.kind()) {
    case ForwardOutcome::Kind::Failed:
      finish_forwarded(work, outcome);
      return;
    case ForwardOutcome::Kind::NotRunning: {
      // initialize never launches the application: a cached result, else the built-in one.
      auto cached = read_cache_entry(state.cache, "initialize");
      work.report.served = cached ? "from the cache" : "answered locally";
      work.report.reply_bytes +=
          send_result(state, work.id, cached ? std::move(*cached) : built_in_initialize_result(work.request));
      return;
    }
    case ForwardOutcome::Kind::Answered:
      for (const auto& message : sink.messages) {
        auto value = parse_json(message);
        const JsonValue* result = value ? find_member(*value, "result") : nullptr;
        // Only a non-null result is cached; error replies are not.
        if (result != nullptr && !result->is_null()) write_cache_entry(state.cache, "initialize", *result);
      }
      // Written before finish_forwarded so that any error reply follows the held messages.
      write_held_messages(state, *work.handle, sink.messages);
      finish_forwarded(work, outcome);
      return;
  }
}

// Remembers and caches the tools of every collected reply, then writes them.
void finish_tools_list(BridgeState& state, const CancelHandle& handle, bool first_page,
                       const std::vector<std::string>& messages) {
  for (const auto& message : messages) {
    auto value = parse_json(message);
    const JsonValue* result = value ? find_member(*value, "result") : nullptr;
    if (result == nullptr) continue;
    remember_tools(state, *result, false);
    const JsonValue* next_cursor = find_member(*result, "nextCursor");
    const JsonValue* tools = find_member(*result, "tools");
    // Cached only when the reply is the complete list on one page: the first page, no next cursor
    // and an array of tools.
    if (first_page && (next_cursor == nullptr || next_cursor->is_null()) && tools != nullptr && tools->is_array()) {
      write_cache_entry(state.cache, "tools", *result);
    }
  }
  write_held_messages(state, handle, messages);
}

void serve_tools_list(RequestWork& work) {
  BridgeState& state = *work.state;
  // Decided from the client's request before forwarding, since the same flag later chooses whether
  // a reply may be cached.
  const bool first_page = is_first_page(work.request);
  CollectingSink sink;
  ForwardOutcome outcome = forward_to_app(state, work.line, work.id, work.handle, sink);
  if (outcome.kind() == ForwardOutcome::Kind::NotRunning) {
    if (first_page) {
      // A cached list marks the snapshot as from the cache, so the next tools/call that gets a
      // result refreshes it.
      if (auto cached = read_cache_entry(state.cache, "tools")) {
        remember_tools(state, *cached, true);
        work.report.served = "from the cache";
        work.report.reply_bytes += send_result(state, work.id, std::move(*cached));
        return;
      }
    }
    work.report.served = "after a launch";
    outcome = launch_and_forward(state, work.line, work.id, work.handle, sink);
  }
  // After a failure the collected messages are dropped and only the failure reply goes out.
  if (outcome.kind() != ForwardOutcome::Kind::Failed) {
    finish_tools_list(state, *work.handle, first_page, sink.messages);
  }
  finish_forwarded(work, outcome);
}

void serve_tools_call(RequestWork& work) {
  BridgeState& state = *work.state;
  PassThroughSink sink(state);
  ForwardOutcome outcome = forward_to_app(state, work.line, work.id, work.handle, sink);
  if (outcome.kind() == ForwardOutcome::Kind::NotRunning) {
    work.report.served = "after a launch";
    outcome = launch_and_forward(state, work.line, work.id, work.handle, sink);
  }
  sink.flush();  // everything passed on goes out before an error reply
  finish_forwarded(work, outcome);
  // refresh_tools acts only when the tools last remembered came from the cache.
  if (outcome.got_result()) refresh_tools(state);
}

void serve_other(RequestWork& work, std::string_view method) {
  BridgeState& state = *work.state;
  PassThroughSink sink(state);
  const ForwardOutcome outcome = forward_to_app(state, work.line, work.id, work.handle, sink);
  switch (outcome.kind()) {
    case ForwardOutcome::Kind::Answered:
    case ForwardOutcome::Kind::Failed:
      finish_forwarded(work, outcome);
      return;
    // Other methods never launch the application; unknown ones get the JSON-RPC code -32601.
    case ForwardOutcome::Kind::NotRunning:
      work.report.served = "answered locally";
      if (auto result = local_result(method)) {
        work.report.reply_bytes += send_result(state, work.id, std::move(*result));
      } else {
        work.report.reply_bytes += send_error(state, work.id, -32601, "Method not found: " + std::string(method));
      }
      return;
  }
}

void log_request(const RequestWork& work, std::string_view key, std::chrono::steady_clock::time_point start) {
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  // A cancelled request is logged as cancelled whatever way it was served.
  const std::string served = work.handle->is_cancelled() ? "cancelled" : work.report.served;
  work.state->log.write("request " + log_text(find_member(work.request, "method")->text()) + " id " + log_text(key) +
                        ": " + served + ", " + std::to_string(elapsed) + " ms, " +
                        std::to_string(work.report.reply_bytes) + " bytes");
}

void dispatch(RequestWork& work) {
  BridgeState& state = *work.state;
  // Without an endpoint and token every request gets the failure reply for HTTP 401, and nothing
  // is forwarded.
  if (!state.config.configured()) {
    work.report.failed(send_failure_reply(state, work.id, *work.handle, ExchangeError::http_status(401)));
    return;
  }
  // The request must carry a method member by this point: it is read without a null check here and
  // again when logging.
  const std::string& method = find_member(work.request, "method")->text();
  if (method == "initialize") {
    serve_initialize(work);
  } else if (method == "tools/list") {
    serve_tools_list(work);
  } else if (method == "tools/call") {
    serve_tools_call(work);
  } else {
    serve_other(work, method);
  }
}

}  // namespace

void remember_tools(BridgeState& state, const JsonValue& result, bool from_cache) {
  const JsonValue* tools = find_member(result, "tools");
  if (tools == nullptr || !tools->is_array()) return;
  // The canonical text is built before taking the lock, keeping the locked section short; a result
  // without a tools array changes nothing.
  std::string snapshot = canonical_text(*tools);
  std::lock_guard lock(state.state_lock);
  state.tools_snapshot = std::move(snapshot);
  state.tools_from_cache = from_cache;
}

void refresh_tools(BridgeState& state) {
  {
    std::lock_guard lock(state.state_lock);
    if (!state.tools_from_cache) return;
    // Clearing the flag under the lock lets only one caller refresh for each cached snapshot.
    state.tools_from_cache = false;
  }
  // The counter's fetch_add gives each refresh its own id: "bridge-tools-0", then
  // "bridge-tools-1".
  const std::string id_text = "bridge-tools-" + std::to_string(state.internal_id_counter.fetch_add(1));
  const std::string request = to_json(make_object({
      {"jsonrpc", make_string("2.0")},
      {"id", make_string(id_text)},
      {"method", make_string("tools/list")},
  }));
  ResultSink sink;
  // Its own never-cancelled handle: the refresh belongs to no client request, and its reply goes
  // to the sink, not to the client.
  const ForwardOutcome outcome =
      forward_to_app(state, request, make_string(id_text), std::make_shared<CancelHandle>(), sink);
  if (outcome.kind() != ForwardOutcome::Kind::Answered || !sink.result) return;
  const JsonValue* tools = find_member(*sink.result, "tools");
  if (tools == nullptr || !tools->is_array()) return;
  write_cache_entry(state.cache, "tools", *sink.result);
  std::string snapshot = canonical_text(*tools);
  bool changed;
  {
    std::lock_guard lock(state.state_lock);
    // Changed when there was no snapshot before or its canonical text differs.
    changed = !state.tools_snapshot || *state.tools_snapshot != snapshot;
    state.tools_snapshot = std::move(snapshot);
  }
  // The client is told only of a real change, after the new snapshot is stored.
  if (changed) write_line(state, R"({"jsonrpc":"2.0","method":"notifications/tools/list_changed"})");
}

void handle_request(RequestWork work) {
  const bool logging = work.state->log.enabled();
  const auto start = logging ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
  // The id's canonical text is the key of this request's entry in in_flight.
  const std::string key = canonical_text(work.id);
  dispatch(work);
  if (logging) log_request(work, key, start);
  // Erasing the entry and decrementing the count under the lock, after the reply is written, frees
  // the slot that max_in_flight counts.
  std::lock_guard lock(work.state->state_lock);
  work.state->in_flight.erase(key);
  --work.state->requests_in_flight;
}

}  // namespace bridge
