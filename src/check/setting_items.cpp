/*
 * Builds one report line per setting, each from the raw environment text and, where a value is in
 * force, from the loaded BridgeConfig. The endpoint and authorization settings are Problems when
 * unset, not UTF-8 or malformed, because the bridge cannot reach the application without them;
 * their malformed text comes from endpoint_problem and authorization_problem. A malformed launch
 * timeout is also a Problem. The two size limits go through limit_line and can be no worse than a
 * Warning. The profile and log lines never report a Problem. Where a setting was rejected, the
 * line says which value is in force instead.
 */
#include "check/setting_items.h"

#include "core/config_problems.h"
#include "json/utf8.h"

namespace bridge {
namespace {

constexpr const char* kEndpointVariable = "VANTELO_MCP_ENDPOINT";
constexpr const char* kAuthorizationVariable = "VANTELO_MCP_AUTHORIZATION";
constexpr const char* kProfileVariable = "VANTELO_MCP_PROFILE_DIR";
constexpr const char* kLaunchTimeoutVariable = "VANTELO_MCP_LAUNCH_TIMEOUT";

// Invalid UTF-8 is treated as unset, so the lines that use this say that the default applies.
constexpr const char* kNotUnicode = "set, but not UTF-8 text, so the bridge takes it as unset";

// Counts the bytes that are not continuation bytes (10xxxxxx), that is, the code points of valid
// UTF-8: "é" takes two bytes and counts once. The callers use it only after is_valid_utf8.
std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string seconds_text(std::uint64_t seconds) { return std::to_string(seconds) + " s"; }

// A limit's line: the value in force, and whether the setting was taken.
CheckLine limit_line(const EnvironmentLookup& environment, const char* variable, std::uint64_t value,
                     std::uint64_t default_value, const std::string& meaning) {
  // The setting's text is not parsed again; the value in force comes from the configuration.
  const auto text = environment(variable);
  const std::string in_force = meaning + " " + std::to_string(value);
  if (!text) return {Verdict::Ok, variable, "unset: " + in_force + " (the default)"};
  // A rejected setting is recognised by the default being in force although the text is not the
  // default's own digits. Text "abc" leaves the default in force and differs from its digits, so
  // the line is a Warning. The default's own digits are Ok. Any other accepted number is Ok too.
  if (value == default_value && *text != std::to_string(default_value)) {
    return {Verdict::Warning, variable,
            "not a positive whole number, so the default applies: " + in_force + "; set digits only, such as " +
                std::to_string(default_value)};
  }
  return {Verdict::Ok, variable, "well formed: " + in_force};
}

}  // namespace

CheckLine endpoint_setting_line(const EnvironmentLookup& environment) {
  const auto text = environment(kEndpointVariable);
  if (!text) {
    return {Verdict::Problem, kEndpointVariable,
            "unset: set it to the endpoint shown in Vantelo VIP's MCP settings, http://127.0.0.1:PORT/mcp"};
  }
  if (!is_valid_utf8(*text)) return {Verdict::Problem, kEndpointVariable, kNotUnicode};
  if (auto problem = endpoint_problem(*text)) return {Verdict::Problem, kEndpointVariable, "malformed: " + *problem};
  return {Verdict::Ok, kEndpointVariable, "well formed: " + *text};
}

// The length is reported even for a malformed value, so a missing or stray character can be seen,
// while the token itself never appears in the report. A well-formed value has 71 characters: 7 for
// "Bearer " and 64 digits.
CheckLine authorization_setting_line(const EnvironmentLookup& environment) {
  const auto text = environment(kAuthorizationVariable);
  if (!text) {
    return {Verdict::Problem, kAuthorizationVariable,
            "unset: set it to \"Bearer \" and the token shown in Vantelo VIP's MCP settings"};
  }
  if (!is_valid_utf8(*text)) return {Verdict::Problem, kAuthorizationVariable, kNotUnicode};
  const std::string length = std::to_string(character_count(*text)) + " characters";
  if (auto problem = authorization_problem(*text)) {
    return {Verdict::Problem, kAuthorizationVariable, "malformed (" + length + "): " + *problem};
  }
  return {Verdict::Ok, kAuthorizationVariable, "well formed (" + length + ": \"Bearer \" and 64 hexadecimal digits)"};
}

// config.profile_dir is the directory the bridge will use. Without HOME that path is relative, so
// it depends on the current directory. An empty value also means the current directory, the "."
// that profile_items looks at.
CheckLine profile_setting_line(const EnvironmentLookup& environment, const BridgeConfig& config) {
  const auto text = environment(kProfileVariable);
  if (!text) {
    if (!environment("HOME")) {
      return {Verdict::Warning, kProfileVariable,
              "unset, and HOME is unset too: the relative path \"" + config.profile_dir +
                  "\" is used, from whatever the current directory is"};
    }
    return {Verdict::Ok, kProfileVariable, "unset: the default, " + config.profile_dir};
  }
  if (text->empty()) {
    return {Verdict::Warning, kProfileVariable, "set but empty: the current directory is used as the profile directory"};
  }
  return {Verdict::Ok, kProfileVariable, "set: " + *text};
}

// The wait comes from the configuration, so a malformed or non-UTF-8 value is reported beside the
// default that replaces it. Unlike the size limits, a bad launch timeout makes the check fail.
CheckLine launch_timeout_setting_line(const EnvironmentLookup& environment, const BridgeConfig& config) {
  const std::string wait = seconds_text(config.launch_timeout.count());
  const std::string meaning = "after starting the application the bridge waits " + wait + " for it to answer";
  const auto text = environment(kLaunchTimeoutVariable);
  if (!text) return {Verdict::Ok, kLaunchTimeoutVariable, "unset: " + meaning + " (the default)"};
  if (!is_valid_utf8(*text)) return {Verdict::Problem, kLaunchTimeoutVariable, std::string(kNotUnicode) + "; " + meaning};
  if (auto problem = launch_timeout_problem(*text)) {
    return {Verdict::Problem, kLaunchTimeoutVariable, "malformed: " + *problem + "; " + meaning + " (the default)"};
  }
  return {Verdict::Ok, kLaunchTimeoutVariable, "well formed: " + meaning};
}

CheckLine max_in_flight_setting_line(const EnvironmentLookup& environment, const BridgeConfig& config) {
  return limit_line(environment, "VANTELO_MCP_MAX_IN_FLIGHT", config.max_in_flight, kDefaultMaxInFlight,
                    "requests worked on at once:");
}

CheckLine max_message_setting_line(const EnvironmentLookup& environment, const BridgeConfig& config) {
  // Shifting by 20 turns bytes into whole MiB, rounding down: 268435456 bytes give 256.
  return limit_line(environment, "VANTELO_MCP_MAX_MESSAGE_MIB", config.max_message_bytes >> 20,
                    kDefaultMaxMessageMib, "largest message in MiB:");
}

// Empty text counts as unset. Only the exact text "stderr" means standard error; anything else is
// taken as a file path, which is not tested here, so the line is always Ok.
CheckLine log_setting_line(const EnvironmentLookup& environment) {
  const auto text = environment("VANTELO_MCP_LOG");
  if (!text || text->empty()) return {Verdict::Ok, "VANTELO_MCP_LOG", "unset: no diagnostics log"};
  if (*text == "stderr") return {Verdict::Ok, "VANTELO_MCP_LOG", "the diagnostics log goes to standard error"};
  return {Verdict::Ok, "VANTELO_MCP_LOG", "the diagnostics log is appended to " + *text};
}

}  // namespace bridge
