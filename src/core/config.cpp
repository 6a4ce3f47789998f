/*
 * Reads the bridge's configuration from an environment lookup and the executable path, and holds
 * the parsers that the check report also judges settings by. load_config_from reads each variable,
 * checks it is UTF-8 where it must be text, and passes it to parse_endpoint,
 * is_well_formed_authorization, parse_launch_timeout or parse_positive_setting; a bad or unset
 * value falls back to a default instead of failing. The endpoint is kept only when the token is
 * also well formed. find_app_bundle walks the resolved executable path from its end toward the
 * root. load_config binds all this to getenv and the process's own executable path.
 */
#include "core/config.h"

#include <sys/stat.h>

#include <cstdlib>
#include <limits>
#include <vector>

#include "base/file_facts.h"
#include "json/utf8.h"
#include "platform/executable_path.h"

namespace bridge {
namespace {

constexpr std::string_view kEndpointScheme = "http://";
constexpr std::string_view kEndpointPath = "/mcp";
constexpr std::string_view kBearerPrefix = "Bearer ";
// The token is exactly this many hexadecimal digits after "Bearer ", so a well-formed
// authorization is 7 + 64 = 71 bytes long.
constexpr std::size_t kTokenDigits = 64;
constexpr std::chrono::duration<std::uint64_t> kDefaultLaunchTimeout{90};
// Beyond these a number means nothing a machine could hold; it counts as
// malformed and the default applies.
constexpr std::uint64_t kMaxInFlightLimit = std::uint64_t{1} << 32;
constexpr std::uint64_t kMaxMessageMibLimit = std::uint64_t{1} << 40;

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(char c) {
  return is_decimal_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// An unsigned decimal number no larger than `limit`: not empty, not a lone
// sign, one optional leading "+", then digits only (leading zeros allowed).
std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t limit) {
  if (text.empty()) return std::nullopt;
  // Without this a lone "+" would lose its sign below, leave no digits and read as 0.
  if (text == "+" || text == "-") return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  std::uint64_t value = 0;
  for (char c : text) {
    if (!is_decimal_digit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Refuses a digit that would push the value past `limit`, before multiplying, so nothing
    // overflows: with limit 65535 and value 6553, digit 6 gives (65535 - 6) / 10 = 6552 < 6553 and
    // is refused (65536), while digit 5 gives 6553, not exceeded, and 65535 is accepted.
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// A variable read as Unicode text: unset when it is missing or not UTF-8.
std::optional<std::string> unicode_variable(const EnvironmentLookup& environment, const char* name) {
  auto value = environment(name);
  // Text that is not UTF-8 counts as unset, so the setting's default applies instead.
  if (value && !is_valid_utf8(*value)) return std::nullopt;
  return value;
}

// A bundle directory's name: a normal name whose extension (the text after
// its last ".", when that "." is not the first character) is exactly "app".
bool has_bundle_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  const auto dot = name.rfind('.');
  // "X.app" has its dot at 1 and passes; ".app" has its dot at 0 and is a hidden name, not a
  // bundle; "X.app.bak" ends in "bak" and fails.
  if (dot == std::string_view::npos || dot == 0) return false;
  return name.substr(dot + 1) == "app";
}

std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  // Empty components from a leading, doubled or trailing "/" are skipped: "/a//b/" gives "a" and
  // "b"; `<=` lets the last component, which has no "/" after it, be taken.
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) components.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

std::string default_profile_dir(const std::optional<std::string>& home) {
  // With HOME unset, an empty base is handed to join_path.
  return join_path(join_path(home.value_or(""), "Library/Application Support"), "Vantelo VIP");
}

}  // namespace

std::optional<Endpoint> parse_endpoint(std::string_view text) {
  if (text.size() < kEndpointScheme.size() + kEndpointPath.size()) return std::nullopt;
  if (!text.starts_with(kEndpointScheme) || !text.ends_with(kEndpointPath)) return std::nullopt;
  const auto authority =
      text.substr(kEndpointScheme.size(), text.size() - kEndpointScheme.size() - kEndpointPath.size());

  // The first colon splits host from port, so "localhost:1:2" leaves the port "1:2", which
  // parse_unsigned refuses.
  const auto colon = authority.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto host = authority.substr(0, colon);
  // Exact, case-sensitive comparison: "LOCALHOST" and any other address are refused.
  if (host != "127.0.0.1" && host != "localhost") return std::nullopt;

  // The port goes through parse_unsigned, so "+8080" and "08080" both read as 8080; above 65535 is
  // refused, and 0 on the next line.
  const auto port = parse_unsigned(authority.substr(colon + 1), std::numeric_limits<std::uint16_t>::max());
  if (!port || *port == 0) return std::nullopt;
  return Endpoint{std::string(host), static_cast<std::uint16_t>(*port)};
}

bool is_well_formed_authorization(std::string_view text) {
  if (text.size() != kBearerPrefix.size() + kTokenDigits || !text.starts_with(kBearerPrefix)) return false;
  for (char c : text.substr(kBearerPrefix.size())) {
    if (!is_hex_digit(c)) return false;
  }
  return true;
}

std::optional<std::string> find_app_bundle(const std::string& executable_path) {
  const std::string path = resolved_path(executable_path);
  // Remembers a leading "/" that path_components drops, so candidates rebuilt below stay absolute.
  const bool absolute = !path.empty() && path.front() == '/';
  const auto components = path_components(path);

  // The path itself first, then each ancestor, nearest first.
  for (auto count = components.size(); count > 0; --count) {
    if (!has_bundle_name(components[count - 1])) continue;
    std::string candidate = absolute ? "/" : "";
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) candidate += '/';
      candidate += components[i];
    }
    if (is_regular_file(join_path(candidate, "Contents/Info.plist"))) return candidate;
  }
  return std::nullopt;
}

std::chrono::duration<std::uint64_t> parse_launch_timeout(const std::optional<std::string>& text) {
  // Unlike parse_positive_setting, zero is accepted here and means a zero timeout; any text
  // parse_unsigned refuses gives the 90-second default.
  if (!text) return kDefaultLaunchTimeout;
  const auto seconds = parse_unsigned(*text, std::numeric_limits<std::uint64_t>::max());
  if (!seconds) return kDefaultLaunchTimeout;
  return std::chrono::duration<std::uint64_t>{*seconds};
}

std::uint64_t parse_positive_setting(const std::optional<std::string>& text, std::uint64_t limit,
                                     std::uint64_t fallback) {
  if (!text) return fallback;
  const auto value = parse_unsigned(*text, limit);
  // Zero, malformed text and values above `limit` all yield `fallback`.
  return value && *value > 0 ? *value : fallback;
}

BridgeConfig load_config_from(const EnvironmentLookup& environment,
                              const std::optional<std::string>& executable_path) {
  BridgeConfig config;

  std::optional<Endpoint> endpoint;
  if (const auto text = unicode_variable(environment, "VANTELO_MCP_ENDPOINT")) endpoint = parse_endpoint(*text);

  // Kept whether or not the endpoint is usable; empty when unset or not UTF-8.
  config.authorization = unicode_variable(environment, "VANTELO_MCP_AUTHORIZATION").value_or("");
  // The endpoint counts only together with a usable token.
  if (endpoint && is_well_formed_authorization(config.authorization)) {
    config.endpoint_host = std::move(endpoint->host);
    config.endpoint_port = endpoint->port;
  }

  // Without an executable path app_bundle stays empty.
  if (executable_path) config.app_bundle = find_app_bundle(*executable_path);

  // Taken as raw bytes with no UTF-8 check, and a set but empty value is used as given rather than
  // replaced by the default.
  if (auto profile = environment("VANTELO_MCP_PROFILE_DIR")) {
    config.profile_dir = std::move(*profile);
  } else {
    config.profile_dir = default_profile_dir(environment("HOME"));
  }

  config.launch_timeout = parse_launch_timeout(unicode_variable(environment, "VANTELO_MCP_LAUNCH_TIMEOUT"));
  config.max_in_flight = parse_positive_setting(unicode_variable(environment, "VANTELO_MCP_MAX_IN_FLIGHT"),
                                                kMaxInFlightLimit, kDefaultMaxInFlight);
  config.max_message_bytes = parse_positive_setting(unicode_variable(environment, "VANTELO_MCP_MAX_MESSAGE_MIB"),
                                                    kMaxMessageMibLimit, kDefaultMaxMessageMib)
                             << 20;
  config.log_target = environment("VANTELO_MCP_LOG");
  return config;
}

EnvironmentLookup process_environment() {
  // Each call reads the variable at that moment and copies it, so the lookup holds no pointer into
  // the environment.
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

BridgeConfig load_config() { return load_config_from(process_environment(), current_executable_path()); }

}  // namespace bridge
