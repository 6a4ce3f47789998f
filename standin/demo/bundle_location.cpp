/*
 * Lists where a demo bundle may lie relative to the executable's folder, and picks the first one
 * that holds an executable mcp-bridge.
 */
#include "demo/bundle_location.h"

#include <unistd.h>

#include <filesystem>

#include "core/config.h"

namespace bridge::demo {

std::vector<std::string> bundle_candidates(const std::string& executable_dir, const std::string& bundle_name,
                                           const std::string& installed_bundle) {
  const std::filesystem::path dir(executable_dir);
  // lexically_normal folds ".." parts, e.g. "/opt/bin/" joined with "../libexec/B.app" gives
  // "/opt/libexec/B.app".
  return {(dir / bundle_name).lexically_normal().string(), (dir / installed_bundle).lexically_normal().string()};
}

std::string find_demo_bundle(const std::vector<std::string>& candidates) {
  for (const auto& bundle : candidates) {
    if (::access(join_path(bundle, "Contents/MacOS/mcp-bridge").c_str(), X_OK) == 0) return bundle;
  }
  return candidates.empty() ? std::string() : candidates.front();
}

}  // namespace bridge::demo
