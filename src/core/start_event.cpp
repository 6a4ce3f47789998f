/*
 * Builds the first diagnostics line from the configuration and states facts about the token, not
 * the token itself.
 */
#include "core/start_event.h"

#include "log/log_text.h"

namespace bridge {
namespace {

// An empty token gives "unset"; a well-formed 40-byte token gives "well formed (40 bytes)".
std::string authorization_summary(const std::string& authorization) {
  if (authorization.empty()) return "unset";
  return std::string(is_well_formed_authorization(authorization) ? "well formed" : "malformed") + " (" +
         std::to_string(authorization.size()) + " bytes)";
}

}  // namespace

std::string start_event(const BridgeConfig& config, std::string_view version) {
  std::string event = "start mcp-bridge " + std::string(version);
  event += config.configured()
               ? ", endpoint http://" + *config.endpoint_host + ":" + std::to_string(config.endpoint_port) + "/mcp"
               : ", not configured (endpoint or token missing or malformed)";
  event += ", token " + authorization_summary(config.authorization);
  event += ", profile " + log_text(config.profile_dir, 400);
  event += ", bundle " + (config.app_bundle ? log_text(*config.app_bundle, 400) : std::string("none"));
  event += ", launch timeout " + std::to_string(config.launch_timeout.count()) + " s";
  event += ", at most " + std::to_string(config.max_in_flight) + " requests in flight";
  // The shift rounds down to whole MiB: a limit of 3 MiB plus one byte prints 3, and any limit
  // below 1 MiB prints 0.
  event += ", messages up to " + std::to_string(config.max_message_bytes >> 20) + " MiB";
  return event;
}

}  // namespace bridge
