#include "platform/bundle_executable.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace bridge {
namespace {

struct PlistCase {
  const char* desc;
  std::string plist;
  std::optional<std::string> expected;
};

std::string plist_naming(const std::string& value) {
  return "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>CFBundleName</key>\n\t<string>X</string>\n"
         "\t<key>CFBundleExecutable</key>\n\t<string>" + value + "</string>\n</dict>\n</plist>\n";
}

TEST(BundleExecutableName, AcceptsOnlyPlainFileNames) {
  const PlistCase cases[] = {
      {"plain name", plist_naming("Vantelo VIP"), "Vantelo VIP"},
      {"entities decoded", plist_naming("A&amp;B"), "A&B"},
      {"empty", plist_naming(""), std::nullopt},
      {"dot", plist_naming("."), std::nullopt},
      {"dot dot", plist_naming(".."), std::nullopt},
      {"parent path", plist_naming("../x"), std::nullopt},
      {"absolute path", plist_naming("/bin/sh"), std::nullopt},
      {"NUL inside", plist_naming(std::string("a\0b", 3)), std::nullopt},
      {"key missing", "<dict><key>CFBundleName</key><string>X</string></dict>", std::nullopt},
      {"key not followed by a string", "<key>CFBundleExecutable</key><integer>1</integer>", std::nullopt},
      {"unterminated string", "<key>CFBundleExecutable</key><string>X", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desc);
    EXPECT_EQ(bundle_executable_name(c.plist), c.expected);
  }
}

}  // namespace
}  // namespace bridge
