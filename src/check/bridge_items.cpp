/*
 * Builds the report's lines on the bridge itself: its version, its own path, and the application
 * bundle named by the configuration. Only when kLaunchRunsBundleExecutable holds is the executable
 * named by the bundle's Info.plist also tested. No line here is a Problem: the worst verdict is
 * Warning, because the bridge still works with a running application.
 */
#include "check/bridge_items.h"

#include <unistd.h>

#include "check/version.h"
#include "core/config_problems.h"
#include "platform/bundle_executable.h"
#include "platform/launch_method.h"

namespace bridge {
namespace {

// Starts with "; " because it continues the sentence "none: REASON" in bundle_lines.
constexpr const char* kCannotLaunch =
    "; the bridge cannot start Vantelo VIP when it is not running. Use the mcp-bridge inside "
    "Vantelo VIP.app/Contents/MacOS/";

// access with X_OK tests for a file that exists and can be executed, so a missing file and a file
// without execute permission get the same Warning.
CheckLine bundle_executable_line(const std::string& bundle) {
  const char* item = "application executable";
  const auto executable = bundle_executable_path(bundle);
  if (!executable) {
    return {Verdict::Warning, item,
            "the bundle's Contents/Info.plist names no CFBundleExecutable, so the application cannot be started"};
  }
  if (::access(executable->c_str(), X_OK) != 0) {
    return {Verdict::Warning, item, *executable + " (named by CFBundleExecutable) is missing or not executable"};
  }
  return {Verdict::Ok, item, *executable + " (named by CFBundleExecutable) exists"};
}

}  // namespace

CheckLine version_line() { return {Verdict::Ok, "version", "mcp-bridge " + std::string(bridge_version())}; }

CheckLine executable_line(const std::optional<std::string>& executable_path) {
  if (!executable_path) {
    return {Verdict::Warning, "bridge", "its own path cannot be read, so it cannot find the application bundle"};
  }
  return {Verdict::Ok, "bridge", *executable_path};
}

CheckReport bundle_lines(const BridgeConfig& config, const std::optional<std::string>& executable_path) {
  const char* item = "application bundle";
  if (!config.app_bundle) {
    // missing_bundle_reason needs the bridge's own path, so an unknown path gets a fixed reason
    // instead.
    const std::string reason = executable_path ? missing_bundle_reason(*executable_path) : "the bridge's path is unknown";
    return {{Verdict::Warning, item, "none: " + reason + kCannotLaunch}};
  }
  CheckReport lines{{Verdict::Ok, item, *config.app_bundle}};
  if (kLaunchRunsBundleExecutable) lines.push_back(bundle_executable_line(*config.app_bundle));
  return lines;
}

}  // namespace bridge
