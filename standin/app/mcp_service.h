// McpService: the stand-in's MCP server logic, independent of HTTP. It
// answers "initialize", "ping", "tools/list" (paged when a page size is set)
// and "tools/call"; accepts every notification, and with
// "notifications/cancelled" stops the named request; everything else gets
// "Method not found". Safe from any thread: each connection thread calls
// handle() for its own message; the table of requests in progress is behind
// a mutex.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/activity_log.h"
#include "app/request_context.h"
#include "app/settings.h"
#include "app/tools.h"
#include "json/value.h"

namespace bridge::standin {

inline constexpr const char* kServerName = "vantelo-standin";
inline constexpr const char* kServerTitle = "Vantelo VIP stand-in";
inline constexpr const char* kServerVersion = "1.0.0";

class McpService {
 public:
  McpService(const StandinSettings& settings, const ActivityLog& log);

  // Serves one JSON-RPC message. Returns the reply text for a request (or for
  // a message that is not a valid request object), and nothing for a
  // notification, a client's response, or a request that was cancelled.
  std::optional<std::string> handle(const JsonValue& message, RequestContext& context);

  // Whether serving `message` takes long: a call of a slow tool.
  static bool is_long_running(const JsonValue& message);
  // Whether `message` expects a reply (a request with an id).
  static bool is_request(const JsonValue& message);

 private:
  using CancelFlag = std::atomic<bool>;

  std::optional<std::string> handle_request(const std::string& method, const JsonValue& id, const JsonValue* params,
                                            RequestContext& context);
  void handle_notification(const std::string& method, const JsonValue* params);
  JsonValue initialize_result(const JsonValue* params) const;
  std::optional<JsonValue> tools_list_result(const JsonValue* params, JsonValue& error) const;

  std::shared_ptr<CancelFlag> register_request(const std::string& key);
  void unregister_request(const std::string& key, const std::shared_ptr<CancelFlag>& flag);

  const StandinSettings& settings_;
  const ActivityLog& log_;
  ToolBox tools_;
  std::mutex in_flight_mutex_;
  // Requests in progress by the canonical text of their id.
  std::map<std::string, std::shared_ptr<CancelFlag>> in_flight_;
};

}  // namespace bridge::standin
