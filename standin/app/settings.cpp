/*
 * Turns environment variables into StandinSettings. load_settings reads each variable through an
 * EnvironmentLookup, validates them in turn and returns the first error it finds.
 * load_settings_from_process builds that lookup from the real environment, falling back to
 * NAME=value lines from a settings file inside the application bundle. The parse helpers return
 * nothing for text they do not accept, and load_settings turns that into an error naming the
 * variable.
 */
#include "app/settings.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/config.h"
#include "platform/executable_path.h"

namespace bridge::standin {
namespace {

// Accepts only plain decimal digits that fill the whole text. "250" passes, while "", "-1", "+5",
// " 7" and "250ms" fail, as does a value beyond 64 bits.
std::optional<std::uint64_t> parse_count(const std::string& text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<ReplyFormat> parse_reply_format(const std::string& text) {
  // Empty counts as Auto, so an unset variable, looked up with value_or(""), means Auto.
  if (text.empty() || text == "auto") return ReplyFormat::Auto;
  if (text == "json") return ReplyFormat::Json;
  if (text == "array") return ReplyFormat::Array;
  if (text == "stream") return ReplyFormat::Stream;
  return std::nullopt;
}

std::optional<Framing> parse_framing(const std::string& text) {
  if (text.empty() || text == "auto") return Framing::Auto;
  if (text == "length") return Framing::ContentLength;
  if (text == "chunked") return Framing::Chunked;
  if (text == "close") return Framing::Close;
  return std::nullopt;
}

bool file_exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

SettingsResult failure(std::string error) { return SettingsResult{std::nullopt, std::move(error)}; }

}  // namespace

SettingsResult load_settings(const EnvironmentLookup& environment) {
  StandinSettings settings;
  const auto endpoint_text = environment("VANTELO_MCP_ENDPOINT");
  const auto endpoint = endpoint_text ? parse_endpoint(*endpoint_text) : std::nullopt;
  // The endpoint and the authorization are required and are checked first; no default takes their
  // place.
  if (!endpoint) return failure("VANTELO_MCP_ENDPOINT must be http://127.0.0.1:PORT/mcp");
  settings.port = endpoint->port;

  const auto authorization = environment("VANTELO_MCP_AUTHORIZATION");
  if (!authorization || !is_well_formed_authorization(*authorization)) {
    return failure("VANTELO_MCP_AUTHORIZATION must be \"Bearer \" followed by 64 hexadecimal digits");
  }
  settings.authorization = *authorization;

  if (const auto profile = environment("VANTELO_MCP_PROFILE_DIR")) {
    settings.profile_dir = *profile;
  } else {
    settings.profile_dir =
        join_path(join_path(environment("HOME").value_or(""), "Library/Application Support"), "Vantelo VIP");
  }

  if (const auto text = environment("VANTELO_STANDIN_PAGE_SIZE")) {
    const auto size = parse_count(*text);
    if (!size) return failure("VANTELO_STANDIN_PAGE_SIZE must be a whole number");
    settings.page_size = static_cast<std::size_t>(*size);
  }
  // Only the exact text "1" turns the extra tool on from the environment. The file check must come
  // after profile_dir is settled, since it looks in that directory.
  settings.extra_tool = environment("VANTELO_STANDIN_EXTRA_TOOL").value_or("") == "1" ||
                        file_exists(join_path(settings.profile_dir, kExtraToolFile));
  if (const auto text = environment("VANTELO_STANDIN_START_DELAY_MS")) {
    const auto delay = parse_count(*text);
    // Both delays are capped at 600,000 ms, ten minutes, and the check runs on the 64-bit value
    // before it becomes a duration.
    if (!delay || *delay > 600'000) return failure("VANTELO_STANDIN_START_DELAY_MS must be 0 to 600000");
    settings.start_delay = std::chrono::milliseconds(*delay);
  }
  if (const auto text = environment("VANTELO_STANDIN_FILTER_MS")) {
    const auto duration = parse_count(*text);
    if (!duration || *duration > 600'000) return failure("VANTELO_STANDIN_FILTER_MS must be 0 to 600000");
    settings.filter_duration = std::chrono::milliseconds(*duration);
  }
  const auto format = parse_reply_format(environment("VANTELO_STANDIN_REPLY").value_or(""));
  if (!format) return failure("VANTELO_STANDIN_REPLY must be auto, json, array or stream");
  settings.reply_format = *format;
  const auto framing = parse_framing(environment("VANTELO_STANDIN_FRAMING").value_or(""));
  if (!framing) return failure("VANTELO_STANDIN_FRAMING must be auto, length, chunked or close");
  settings.framing = *framing;
  // An unset variable leaves the path empty, which means no log.
  settings.log_path = environment("VANTELO_STANDIN_LOG").value_or("");
  return SettingsResult{settings, {}};
}

std::optional<std::string> bundle_settings_path(const std::string& executable_path) {
  const std::filesystem::path executable(executable_path);
  // For example, "/Apps/App.app/Contents/MacOS/standin" gives
  // "/Apps/App.app/Contents/Resources/standin.env". An executable anywhere else gives nothing.
  const std::filesystem::path macos = executable.parent_path();
  if (macos.filename() != "MacOS" || macos.parent_path().filename() != "Contents") return std::nullopt;
  return (macos.parent_path() / "Resources" / "standin.env").string();
}

std::map<std::string, std::string> parse_settings_file(std::string_view text) {
  std::map<std::string, std::string> values;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    // A last line without a newline is still parsed, and the loop ends once the text is empty.
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    // Dropping one trailing carriage return lets files with CRLF line ends read the same as LF
    // files.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t equals = line.find('=');
    // Empty lines, lines starting with '#', lines without '=' and lines starting with '=' are all
    // skipped.
    if (line.empty() || line.front() == '#' || equals == std::string_view::npos || equals == 0) continue;
    // Nothing is trimmed, and only the first '=' splits the line. "A=b=c" gives A = "b=c", and "A
    // = b" gives the key "A " and the value " b". A later line for the same name replaces an
    // earlier one.
    values.insert_or_assign(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
  }
  return values;
}

SettingsResult load_settings_from_process() {
  std::map<std::string, std::string> file_values;
  if (const auto executable = current_executable_path()) {
    if (const auto path = bundle_settings_path(*executable)) {
      std::ifstream file(*path, std::ios::binary);
      // A missing or unreadable file reads as empty text and so adds no values.
      const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      file_values = parse_settings_file(text);
    }
  }
  return load_settings([&](const char* name) -> std::optional<std::string> {
    // The real environment wins, and the file only fills in names the environment lacks. The
    // lambda refers to file_values, which lives until load_settings returns.
    if (const char* value = std::getenv(name)) return std::string(value);
    if (const auto found = file_values.find(name); found != file_values.end()) return found->second;
    return std::nullopt;
  });
}

}  // namespace bridge::standin
