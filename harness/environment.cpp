/*
 * Builds "NAME=value" lists for started programs, either from a map or by filtering this process's
 * environ, and passes on sanitizer option variables the caller left unset.
 */
#include "harness/environment.h"

#include <cstdlib>

extern char** environ;

namespace bridge::harness {
namespace {

constexpr const char* kSanitizerSettings[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"};

}  // namespace

EnvironmentEntries environment_entries(const std::map<std::string, std::string>& variables) {
  EnvironmentEntries entries;
  for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
  return entries;
}

EnvironmentEntries inherited_environment_without(std::string_view prefix) {
  EnvironmentEntries entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // rfind(prefix, 0) is 0 only when the entry starts with the prefix; for example, prefix "X_"
    // drops "X_A=1" and keeps "Y=2".
    if (prefix.empty() || std::string_view(*entry).rfind(prefix, 0) != 0) entries.emplace_back(*entry);
  }
  return entries;
}

std::map<std::string, std::string> with_sanitizer_settings(std::map<std::string, std::string> variables) {
  for (const char* name : kSanitizerSettings) {
    // emplace keeps a value the caller already gave, and a variable not set here adds nothing.
    if (const char* value = std::getenv(name)) variables.emplace(name, value);
  }
  return variables;
}

}  // namespace bridge::harness
