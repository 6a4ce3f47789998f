#include "app/settings.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdlib>

#include "core/config.h"

namespace bridge::standin {
namespace {

std::optional<std::uint64_t> parse_count(const std::string& text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<ReplyFormat> parse_reply_format(const std::string& text) {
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
  settings.extra_tool = environment("VANTELO_STANDIN_EXTRA_TOOL").value_or("") == "1" ||
                        file_exists(join_path(settings.profile_dir, kExtraToolFile));
  if (const auto text = environment("VANTELO_STANDIN_START_DELAY_MS")) {
    const auto delay = parse_count(*text);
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
  settings.log_path = environment("VANTELO_STANDIN_LOG").value_or("");
  return SettingsResult{settings, {}};
}

SettingsResult load_settings_from_process() {
  return load_settings([](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
}

}  // namespace bridge::standin
