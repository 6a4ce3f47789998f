// The tools cache: "mcp-bridge-cache.json" in the profile directory, one
// compact JSON object mapping "initialize" and "tools" to the application's
// last answers. Every access holds `cache_lock`; every failure is silent; a
// store replaces the file with one atomic rename, and clears away temporary
// files that bridges no longer running left behind (temporary_files.h).
#pragma once

#include <optional>
#include <string_view>

#include "core/state.h"
#include "json/value.h"

namespace bridge {

inline constexpr const char* kCacheFileName = "mcp-bridge-cache.json";

std::optional<JsonValue> read_cache_entry(BridgeState& state, std::string_view key);
void write_cache_entry(BridgeState& state, std::string_view key, const JsonValue& value);

}  // namespace bridge
