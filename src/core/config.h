// BridgeConfig: the configuration, read once from the environment at
// start-up by load_config and never changed afterwards (read by any thread
// without locking). No setting is mandatory and none can make start-up fail:
// a missing or malformed endpoint or token leaves the bridge "not configured",
// which the client learns from the reply to its first request.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/join_path.h"
#include "transport/exchange_target.h"

namespace bridge {

inline constexpr std::uint64_t kDefaultMaxInFlight = 1024;
inline constexpr std::uint64_t kDefaultMaxMessageMib = 256;

struct BridgeConfig {
  // The authorization setting as given ("Bearer " and 64 hex digits when the
  // bridge is configured); empty when unset.
  std::string authorization;
  std::string app_name = "Vantelo VIP";
  std::string profile_dir;
  // "127.0.0.1" or "localhost"; absent when the bridge is not configured.
  std::optional<std::string> endpoint_host;
  std::uint16_t endpoint_port = 0;
  // The ".app" bundle that contains the bridge's own executable, if any.
  std::optional<std::string> app_bundle;
  std::chrono::duration<std::uint64_t> launch_timeout{90};
  // Requests worked on at once; one more is answered at once as busy.
  std::uint64_t max_in_flight = kDefaultMaxInFlight;
  // The largest message in either direction: a client line, or an
  // application body, event, chunk or header line.
  std::uint64_t max_message_bytes = kDefaultMaxMessageMib << 20;
  // Where the diagnostics log goes: a file path or "stderr"; unset, off.
  std::optional<std::string> log_target;
  // The soft open-file limit inherited, when main raised it; the launched application gets it back.
  std::optional<std::uint64_t> inherited_open_file_limit;

  bool configured() const { return endpoint_host.has_value(); }

  // What an exchange with the application needs of this configuration. A
  // configuration converts to it wherever one is wanted.
  ExchangeTarget exchange_target() const {
    return {configured() ? endpoint_port : std::uint16_t{0}, authorization, max_message_bytes};
  }
  operator ExchangeTarget() const { return exchange_target(); }  // NOLINT: a configuration is a target
};

// Looks up one environment variable: its raw bytes, or nothing when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment as an EnvironmentLookup.
EnvironmentLookup process_environment();
// The configuration from the process environment and executable path.
BridgeConfig load_config();
// The same from any environment and executable path (tests, fuzzing).
BridgeConfig load_config_from(const EnvironmentLookup& environment,
                              const std::optional<std::string>& executable_path);

struct Endpoint {
  std::string host;
  std::uint16_t port = 0;
};
std::optional<Endpoint> parse_endpoint(std::string_view text);
bool is_well_formed_authorization(std::string_view text);
std::optional<std::string> find_app_bundle(const std::string& executable_path);
std::chrono::duration<std::uint64_t> parse_launch_timeout(const std::optional<std::string>& text);
// A positive whole number (digits, an optional leading "+") no larger than
// `limit`; `fallback` for anything else, unset included.
std::uint64_t parse_positive_setting(const std::optional<std::string>& text, std::uint64_t limit,
                                     std::uint64_t fallback);

}  // namespace bridge
