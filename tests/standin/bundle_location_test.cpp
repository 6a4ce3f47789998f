// Where demo-client finds its bundle: beside itself (the build folder)
// before the installed place, only a bundle with a bridge it can run counts,
// and with none it names the place beside itself.
#include "demo/bundle_location.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness/temp_dir.h"

namespace bridge::demo {
namespace {

using ::bridge::harness::TempDir;

constexpr const char* kName = "Vantelo VIP.app";
constexpr const char* kInstalled = "../libexec/mcp-bridge/Vantelo VIP.app";

// Creates `bundle`/Contents/MacOS/mcp-bridge with the given mode.
void make_bundle(const std::string& bundle, mode_t mode) {
  std::filesystem::create_directories(bundle + "/Contents/MacOS");
  const std::string bridge = bundle + "/Contents/MacOS/mcp-bridge";
  harness::write_file(bridge, "#!/bin/sh\n");
  ::chmod(bridge.c_str(), mode);
}

TEST(BundleLocation, BesideTheClientFirstThenTheInstalledPlace) {
  const harness::TempDir root;
  const std::string bin = root.file("bin");
  const std::string beside = root.file("bin/Vantelo VIP.app");
  const std::string installed = root.file("libexec/mcp-bridge/Vantelo VIP.app");
  std::filesystem::create_directories(bin);
  // The installed place is shown without "..".
  ASSERT_EQ(bundle_candidates(bin, kName, kInstalled), (std::vector<std::string>{beside, installed}));

  struct Case {
    const char* desc;
    std::vector<std::pair<std::string, mode_t>> bundles;
    std::string expected;
  };
  const Case cases[] = {
      {"both", {{beside, 0700}, {installed, 0700}}, beside},
      {"installed only", {{installed, 0700}}, installed},
      {"the bridge beside cannot run", {{beside, 0600}, {installed, 0700}}, installed},
      {"none", {}, beside},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desc);
    std::filesystem::remove_all(beside);
    std::filesystem::remove_all(root.file("libexec"));
    for (const auto& [bundle, mode] : c.bundles) make_bundle(bundle, mode);
    EXPECT_EQ(find_demo_bundle(bundle_candidates(bin, kName, kInstalled)), c.expected);
  }
}

}  // namespace
}  // namespace bridge::demo
