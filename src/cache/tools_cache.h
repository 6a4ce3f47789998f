// The tools cache: "mcp-bridge-cache.json" in the profile directory, one
// compact JSON object mapping "initialize" and "tools" to the application's
// last answers. Every access holds the cache's own lock; every failure is silent (the diagnostics log tells it); a
// store replaces the file with one atomic rename, and clears away temporary
// files that bridges no longer running left behind (temporary_files.h).
#pragma once

#include <optional>
#include <string_view>

#include <mutex>
#include <string>

#include "json/value.h"
#include "log/diagnostics_log.h"

namespace bridge {

inline constexpr const char* kCacheFileName = "mcp-bridge-cache.json";

// The cache of one profile directory.
struct ToolsCache {
  ToolsCache(std::string directory, DiagnosticsLog& diagnostics) : profile_dir(std::move(directory)), log(diagnostics) {}
  ToolsCache(const ToolsCache&) = delete;
  ToolsCache& operator=(const ToolsCache&) = delete;

  const std::string profile_dir;
  DiagnosticsLog& log;
  std::mutex lock;  // serialises every access to the file
};

std::optional<JsonValue> read_cache_entry(ToolsCache& cache, std::string_view key);
void write_cache_entry(ToolsCache& cache, std::string_view key, const JsonValue& value);

}  // namespace bridge
