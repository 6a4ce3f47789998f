// StandinSettings: how the stand-in application is set up, read once from the
// environment at start-up and never changed afterwards (read by any thread
// without locking). The stand-in reads the same variables as the bridge, so
// that a stand-in started by the bridge from its bundle finds its port, token
// and profile directory in the environment it inherits; its own variables
// (VANTELO_STANDIN_*) choose its behaviour for demonstrations and tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace bridge::standin {

// How replies are written: the stand-in's own choice per reply (Auto), or one
// form for every reply.
enum class ReplyFormat { Auto, Json, Array, Stream };
enum class Framing { Auto, ContentLength, Chunked, Close };

struct StandinSettings {
  std::uint16_t port = 0;
  // The whole expected Authorization header value ("Bearer " + 64 hex digits).
  std::string authorization;
  std::string profile_dir;
  // Tools per "tools/list" page; 0 lists every tool on one page.
  std::size_t page_size = 0;
  // Adds one more tool, so that the tool list can differ between runs.
  bool extra_tool = false;
  std::chrono::milliseconds start_delay{0};
  // How long "apply_filter" works.
  std::chrono::milliseconds filter_duration{2000};
  ReplyFormat reply_format = ReplyFormat::Auto;
  Framing framing = Framing::Auto;
  // Where to append one line per notable event; empty for no log.
  std::string log_path;
};

// Looks up one environment variable: its value, or nothing when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

struct SettingsResult {
  std::optional<StandinSettings> settings;
  // Why there are none: names the variable that is missing or malformed.
  std::string error;
};

// The settings from `environment`; the extra tool is also switched on by a
// file named "standin-extra-tool" in the profile directory.
[[nodiscard]] SettingsResult load_settings(const EnvironmentLookup& environment);
// The settings from the process environment, completed by the bundle's
// settings file (see bundle_settings_path) for variables it lacks.
[[nodiscard]] SettingsResult load_settings_from_process();

// A stand-in that macOS starts through "open" inherits nothing from the
// bridge's environment, so it also reads the same variables from
// "Contents/Resources/standin.env" in its bundle: one NAME=value per line,
// empty lines and lines starting with "#" ignored. Nothing when the
// executable does not lie in a bundle's Contents/MacOS directory.
std::optional<std::string> bundle_settings_path(const std::string& executable_path);
std::map<std::string, std::string> parse_settings_file(std::string_view text);

// The name of the file in the profile directory that adds the extra tool.
inline constexpr const char* kExtraToolFile = "standin-extra-tool";

}  // namespace bridge::standin
