// The environment a started program gets, as "NAME=value" entries: built
// from a map, from this process's own environment, and with this process's
// sanitizer settings passed on, so that a sanitizer report in the program
// ends it at once and its starter sees the status. Plain functions; any
// thread (they read the environment, never change it).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace bridge::harness {

using EnvironmentEntries = std::vector<std::string>;

// One "NAME=value" entry a variable.
EnvironmentEntries environment_entries(const std::map<std::string, std::string>& variables);

// This process's environment without the variables whose names start with
// `prefix` (an empty prefix leaves nothing out).
EnvironmentEntries inherited_environment_without(std::string_view prefix);

// `variables` plus this process's sanitizer settings (ASAN_OPTIONS,
// UBSAN_OPTIONS, TSAN_OPTIONS, LSAN_OPTIONS) where `variables` has none.
std::map<std::string, std::string> with_sanitizer_settings(std::map<std::string, std::string> variables);

}  // namespace bridge::harness
