// The main executable of an application bundle, as its Info.plist names it:
// the "string" value of the "CFBundleExecutable" key in the top-level "dict"
// of the XML property list. Used where no system launcher exists to open a
// bundle. The name is read with a small XML reader (xml_reader.h), so that
// nothing in a comment, a CDATA section, a processing instruction or a
// nested dictionary can stand in for the real key.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace bridge {

// Larger Info.plist files are not read.
inline constexpr std::size_t kMaxInfoPlistSize = 1024 * 1024;

// The CFBundleExecutable name of a property list, with character references
// decoded. Nothing when the document is not well formed or not a property
// list whose root holds a dictionary, when the key is missing from that
// dictionary or appears in it twice, when its value is not a string, or when
// the name is not a plain file name (empty, ".", "..", or holding "/" or
// NUL).
std::optional<std::string> bundle_executable_name(std::string_view plist);

// BUNDLE/Contents/MacOS/NAME for the name in BUNDLE/Contents/Info.plist.
// Info.plist must be a regular file (or a symbolic link to one) of at most
// kMaxInfoPlistSize bytes; anything else there (a FIFO, say) is never waited
// on and gives nothing.
std::optional<std::string> bundle_executable_path(const std::string& bundle);

}  // namespace bridge
