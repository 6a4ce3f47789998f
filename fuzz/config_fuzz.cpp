// Fuzz target for the configuration: load_config_from with environment values
// taken from the input, and the parsers it is built from. Checks, each
// against a plain reference written here:
//   - the bridge is configured exactly when the endpoint parses and the
//     authorization is well-formed; then the host is "127.0.0.1" or
//     "localhost", the port is not 0, and the token is "Bearer " and 64 hex
//     digits, so the request head built from it is exactly eight CR LF lines
//     (nothing in the environment can add a header or a request);
//   - parse_endpoint accepts exactly "http://" HOST ":" PORT "/mcp" with a
//     decimal port of 1 to 65535 (one optional "+", leading zeros allowed);
//   - parse_launch_timeout gives the decimal value, or 90 seconds;
//   - the profile directory is the setting unchanged, or the default path.
// Any violation aborts.
//
// Input layout: byte 0 = which of the five variables are set (one bit each:
// endpoint, authorization, launch timeout, profile directory, HOME), then the
// values in that order, separated by NUL bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/config.h"
#include "json/utf8.h"
#include "transport/http_exchange.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

constexpr const char* kVariables[] = {"VANTELO_MCP_ENDPOINT", "VANTELO_MCP_AUTHORIZATION",
                                      "VANTELO_MCP_LAUNCH_TIMEOUT", "VANTELO_MCP_PROFILE_DIR", "HOME"};

// Reference: optional "+", then one or more digits, value at most `limit`.
std::optional<std::uint64_t> reference_unsigned(std::string_view text, std::uint64_t limit) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<bridge::Endpoint> reference_endpoint(std::string_view text) {
  constexpr std::string_view kScheme = "http://";
  constexpr std::string_view kPath = "/mcp";
  if (text.size() < kScheme.size() + kPath.size() || text.substr(0, kScheme.size()) != kScheme ||
      text.substr(text.size() - kPath.size()) != kPath) {
    return std::nullopt;
  }
  const std::string_view authority = text.substr(kScheme.size(), text.size() - kScheme.size() - kPath.size());
  const std::size_t colon = authority.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view host = authority.substr(0, colon);
  if (host != "127.0.0.1" && host != "localhost") return std::nullopt;
  const auto port = reference_unsigned(authority.substr(colon + 1), 65535);
  if (!port || *port == 0) return std::nullopt;
  return bridge::Endpoint{std::string(host), static_cast<std::uint16_t>(*port)};
}

bool reference_authorization(std::string_view text) {
  if (text.size() != 71 || text.substr(0, 7) != "Bearer ") return false;
  for (const char c : text.substr(7)) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

std::size_t count_of(std::string_view text, std::string_view piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

void check_request_head(const bridge::BridgeConfig& config) {
  const std::string head = bridge::build_request_head(config, 0);
  check(count_of(head, "\r\n") == 8);
  check(count_of(head, "\n") == 8);
  check(count_of(head, "\r") == 8);
  check(head.find("Host: 127.0.0.1:" + std::to_string(config.endpoint_port) + "\r\n") != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t set = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::map<std::string, std::string> environment;
  for (int i = 0; i < 5; ++i) {
    const std::size_t end = rest.find('\0');
    const std::string_view value = rest.substr(0, end);
    if ((set >> i) & 1) environment[kVariables[i]] = std::string(value);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  const auto lookup = [&](const char* name) -> std::optional<std::string> {
    const auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
  };
  const auto unicode = [&](const char* name) -> std::optional<std::string> {
    auto value = lookup(name);
    if (value && !bridge::is_valid_utf8(*value)) return std::nullopt;
    return value;
  };

  const bridge::BridgeConfig config = bridge::load_config_from(lookup, std::nullopt);

  // Each parser against its reference, on the raw values.
  for (const auto& [name, value] : environment) {
    const auto endpoint = bridge::parse_endpoint(value);
    const auto expected = reference_endpoint(value);
    check(endpoint.has_value() == expected.has_value());
    if (endpoint) check(endpoint->host == expected->host && endpoint->port == expected->port);
    check(bridge::is_well_formed_authorization(value) == reference_authorization(value));
    const auto timeout = bridge::parse_launch_timeout(value);
    const auto seconds = reference_unsigned(value, std::numeric_limits<std::uint64_t>::max());
    check(timeout.count() == seconds.value_or(90));
  }
  check(bridge::parse_launch_timeout(std::nullopt).count() == 90);

  // The loaded configuration.
  const auto endpoint_text = unicode(kVariables[0]);
  const auto expected_endpoint = endpoint_text ? reference_endpoint(*endpoint_text) : std::nullopt;
  const std::string authorization = unicode(kVariables[1]).value_or("");
  check(config.authorization == authorization);
  const bool should_be_configured = expected_endpoint.has_value() && reference_authorization(authorization);
  check(config.configured() == should_be_configured);
  if (config.configured()) {
    check(*config.endpoint_host == "127.0.0.1" || *config.endpoint_host == "localhost");
    check(*config.endpoint_host == expected_endpoint->host);
    check(config.endpoint_port != 0 && config.endpoint_port == expected_endpoint->port);
    check(reference_authorization(config.authorization));
    check_request_head(config);
  }

  const auto timeout_text = unicode(kVariables[2]);
  const auto seconds =
      timeout_text ? reference_unsigned(*timeout_text, std::numeric_limits<std::uint64_t>::max()) : std::nullopt;
  check(config.launch_timeout.count() == seconds.value_or(90));

  if (const auto profile = lookup(kVariables[3])) {
    check(config.profile_dir == *profile);
  } else {
    check(config.profile_dir ==
          bridge::join_path(bridge::join_path(lookup("HOME").value_or(""), "Library/Application Support"),
                            "Vantelo VIP"));
  }
  check(!config.app_bundle.has_value());
  check(config.app_name == "Vantelo VIP");
  return 0;
}
