/*
 * Answers the MCP JSON-RPC messages: handle sorts each message into a client response (ignored), a
 * notification or a request, and handle_request answers initialize, ping, tools/list and
 * tools/call with reply or error text that repeats the request's id. A tool call runs through the
 * ToolBox under a TrackedContext and is registered in in_flight_ under the canonical text of its
 * id, so a notifications/cancelled arriving on another connection's thread can set that call's
 * flag; in_flight_mutex_ guards the map.
 */
#include "app/mcp_service.h"

#include <charconv>

#include "json/writer.h"

namespace bridge::standin {
namespace {

constexpr std::string_view kDefaultProtocolVersion = "2025-06-18";

// The reply repeats the request's id as it was sent, whatever JSON type it has.
std::string reply_text(const JsonValue& id, JsonValue result) {
  return to_json(make_object({{"jsonrpc", make_string("2.0")}, {"id", deep_copy(id)}, {"result", std::move(result)}}));
}

JsonValue error_object(int code, std::string_view message) {
  return make_object({{"code", make_number(code)}, {"message", make_string(message)}});
}

std::string error_text(const JsonValue& id, JsonValue error) {
  return to_json(make_object({{"jsonrpc", make_string("2.0")}, {"id", deep_copy(id)}, {"error", std::move(error)}}));
}

// Gives nullptr for a missing object, a missing member and a member that is not a string alike, so
// callers can chain lookups on optional params.
const JsonValue* string_member(const JsonValue* object, std::string_view name) {
  if (object == nullptr) return nullptr;
  const JsonValue* value = find_member(*object, name);
  return value != nullptr && value->is_string() ? value : nullptr;
}

std::optional<std::size_t> parse_index(const std::string& text) {
  std::size_t index = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
  // Decimal digits only, filling the whole text: "+1" and "1a" are refused.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return index;
}

// Watches the request's own cancel flag besides what the connection watches.
class TrackedContext final : public RequestContext {
 public:
  TrackedContext(RequestContext& outer, const std::atomic<bool>& cancelled) : outer_(outer), cancelled_(cancelled) {}

  // Once the call is cancelled, no more progress goes out.
  bool notify(std::string_view message) override { return !cancelled_.load() && outer_.notify(message); }

  bool wait(std::chrono::milliseconds duration) override {
    // The flag is set by another connection's thread; look at it every
    // 50 ms while the connection itself is watched for its end.
    constexpr auto kSlice = std::chrono::milliseconds(50);
    // Waits in 50 ms slices with the flag checked before each: 120 ms becomes 50, 50 and 20. A
    // zero duration still checks the flag and the connection once.
    do {
      if (cancelled_.load()) return false;
      const auto slice = duration < kSlice ? duration : kSlice;
      if (!outer_.wait(slice)) return false;
      duration -= slice;
    } while (duration.count() > 0);
    return !cancelled_.load();
  }

  bool cancelled_by_client() const { return cancelled_.load(); }

 private:
  RequestContext& outer_;
  const std::atomic<bool>& cancelled_;
};

}  // namespace

McpService::McpService(const StandinSettings& settings, const ActivityLog& log)
    : settings_(settings), log_(log), tools_(settings, log) {}

bool McpService::is_request(const JsonValue& message) {
  const JsonValue* id = find_member(message, "id");
  // A request needs an id other than null and a method that is a string; a message with a null or
  // missing id is a notification.
  return message.is_object() && id != nullptr && !id->is_null() && string_member(&message, "method") != nullptr;
}

bool McpService::is_long_running(const JsonValue& message) {
  // Reading the method's text is fine here because is_request has checked that it is a string.
  if (!is_request(message) || find_member(message, "method")->text() != "tools/call") return false;
  const JsonValue* name = string_member(find_member(message, "params"), "name");
  return name != nullptr && ToolBox::is_long_running(name->text());
}

std::optional<std::string> McpService::handle(const JsonValue& message, RequestContext& context) {
  // A message that is not an object, such as a number in a batch or an empty batch, has no id to
  // repeat, so the error carries a null id.
  if (!message.is_object()) return error_text(JsonValue::null(), error_object(-32600, "Invalid Request"));
  const JsonValue* method = string_member(&message, "method");
  const JsonValue* id = find_member(message, "id");
  const bool has_id = id != nullptr && !id->is_null();
  if (method == nullptr) {
    // A response from the client (it has "result" or "error") needs nothing.
    if (find_member(message, "result") != nullptr || find_member(message, "error") != nullptr) return std::nullopt;
    // A message with neither a method nor a result or error is invalid; the error repeats its id
    // when it has one.
    return error_text(has_id ? *id : JsonValue::null(), error_object(-32600, "Invalid Request"));
  }
  const JsonValue* params = find_member(message, "params");
  if (!has_id) {
    handle_notification(method->text(), params);
    return std::nullopt;
  }
  return handle_request(method->text(), *id, params, context);
}

std::optional<std::string> McpService::handle_request(const std::string& method, const JsonValue& id,
                                                      const JsonValue* params, RequestContext& context) {
  // The canonical text of the id is the key in in_flight_, so the requestId of a later cancel,
  // turned into text the same way, finds the call.
  const std::string id_text = canonical_text(id);
  if (method == "initialize") {
    log_.write("initialize (request " + id_text + ")");
    return reply_text(id, initialize_result(params));
  }
  if (method == "ping") {
    log_.write("ping (request " + id_text + ")");
    return reply_text(id, JsonValue::object());
  }
  if (method == "tools/list") {
    JsonValue error;
    auto result = tools_list_result(params, error);
    log_.write("tools/list (request " + id_text + ")");
    if (!result) return error_text(id, std::move(error));
    return reply_text(id, std::move(*result));
  }
  if (method == "tools/call") {
    const JsonValue* name = string_member(params, "name");
    if (name == nullptr) return error_text(id, error_object(-32602, "tools/call needs the tool's name"));
    // params cannot be null past this point, since the name was found in it.
    const JsonValue* meta = params != nullptr ? find_member(*params, "_meta") : nullptr;
    const JsonValue* progress_token = meta != nullptr ? find_member(*meta, "progressToken") : nullptr;
    // Only a string or number progress token is kept; a token of any other kind is dropped, so no
    // progress is sent.
    if (progress_token != nullptr && !progress_token->is_string() && !progress_token->is_number()) {
      progress_token = nullptr;
    }
    // Registered before the call starts, so a cancel can arrive while it runs, and unregistered
    // before replying, so the map holds only calls in progress.
    const auto flag = register_request(id_text);
    TrackedContext tracked(context, *flag);
    log_.write("tools/call " + name->text() + " (request " + id_text + ")");
    ToolOutcome outcome = tools_.call(name->text(), find_member(*params, "arguments"), progress_token, tracked);
    unregister_request(id_text, flag);
    if (outcome.result) return reply_text(id, std::move(*outcome.result));
    if (outcome.error) return error_text(id, std::move(*outcome.error));
    // Neither a result nor an error means the call stopped on a cancel or a lost client; no reply
    // is written.
    log_.write("tools/call " + name->text() + " (request " + id_text + ") cancelled: " +
               (tracked.cancelled_by_client() ? "notifications/cancelled" : "the connection closed"));
    return std::nullopt;
  }
  log_.write(method + " (request " + id_text + "): method not found");
  return error_text(id, error_object(-32601, "Method not found: " + method));
}

void McpService::handle_notification(const std::string& method, const JsonValue* params) {
  log_.write(method);
  // Only cancellations act here; other notifications are only logged.
  if (method != "notifications/cancelled" || params == nullptr) return;
  const JsonValue* request_id = find_member(*params, "requestId");
  if (request_id == nullptr) return;
  std::lock_guard lock(in_flight_mutex_);
  // An id not in flight, because it is unknown or already finished, is ignored; the flag set here
  // is read on the calling thread through its TrackedContext.
  if (const auto found = in_flight_.find(canonical_text(*request_id)); found != in_flight_.end()) {
    found->second->store(true);
  }
}

JsonValue McpService::initialize_result(const JsonValue* params) const {
  const JsonValue* version = string_member(params, "protocolVersion");
  return make_object(
      {{"protocolVersion", make_string(version != nullptr ? std::string_view(version->text()) : kDefaultProtocolVersion)},
       {"capabilities", make_object({{"tools", make_object({{"listChanged", JsonValue::boolean(true)}})}})},
       {"serverInfo", make_object({{"name", make_string(kServerName)},
                                   {"title", make_string(kServerTitle)},
                                   {"version", make_string(kServerVersion)}})},
       {"instructions", make_string("A stand-in for Vantelo VIP: create a canvas, draw on it, filter it and "
                                    "export it as PNG.")}});
}

std::optional<JsonValue> McpService::tools_list_result(const JsonValue* params, JsonValue& error) const {
  // The cursor is the index of the page's first tool, as decimal text.
  std::size_t first = 0;
  const JsonValue* cursor = params != nullptr ? find_member(*params, "cursor") : nullptr;
  if (cursor != nullptr && !cursor->is_null()) {
    const auto index = cursor->is_string() ? parse_index(cursor->text()) : std::nullopt;
    // A cursor must be a string naming an index inside the list; a cursor equal to the number of
    // tools is refused too.
    if (!index || *index >= tools_.definitions().size()) {
      error = error_object(-32602, "Invalid cursor");
      return std::nullopt;
    }
    first = *index;
  }
  const std::size_t total = tools_.definitions().size();
  // A page_size of 0 means all remaining tools. With 7 tools and a page size of 3, no cursor gives
  // tools 0 to 2 and nextCursor "3", and cursor "6" gives tool 6 alone and no nextCursor.
  const std::size_t count = settings_.page_size == 0 ? total - first : std::min(settings_.page_size, total - first);
  JsonValue::Array page;
  for (std::size_t i = first; i < first + count; ++i) page.push_back(deep_copy(tools_.definitions()[i]));
  JsonValue result = make_object({{"tools", JsonValue::array(std::move(page))}});
  if (first + count < total) set_member(result, "nextCursor", make_string(std::to_string(first + count)));
  return result;
}

// The shared_ptr keeps the flag alive for the TrackedContext even after a later request with the
// same id replaces the map entry.
std::shared_ptr<McpService::CancelFlag> McpService::register_request(const std::string& key) {
  auto flag = std::make_shared<CancelFlag>(false);
  std::lock_guard lock(in_flight_mutex_);
  in_flight_[key] = flag;  // a later request with the same id takes over the entry
  return flag;
}

void McpService::unregister_request(const std::string& key, const std::shared_ptr<CancelFlag>& flag) {
  std::lock_guard lock(in_flight_mutex_);
  // Removes the entry only while it still holds this call's flag, so a later call that reused the
  // id keeps its own entry.
  if (const auto found = in_flight_.find(key); found != in_flight_.end() && found->second == flag) {
    in_flight_.erase(found);
  }
}

}  // namespace bridge::standin
