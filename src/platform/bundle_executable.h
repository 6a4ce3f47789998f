// The main executable of an application bundle, as its Info.plist names it
// (the <string> after <key>CFBundleExecutable</key> in the XML property
// list). Used where no system launcher exists to open a bundle.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bridge {

// The CFBundleExecutable name in an XML property list, with the five XML
// character entities decoded; nothing when it is missing or is not a plain
// file name (empty, ".", "..", or holding "/" or NUL).
std::optional<std::string> bundle_executable_name(std::string_view plist);

// BUNDLE/Contents/MacOS/NAME for the name in BUNDLE/Contents/Info.plist.
std::optional<std::string> bundle_executable_path(const std::string& bundle);

}  // namespace bridge
