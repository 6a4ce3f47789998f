// The bridge's version, X.Y.Z, as the build declares it (the project version
// of the CMake build, passed to version.cpp alone).
#pragma once

#include <string_view>

namespace bridge {

std::string_view bridge_version();

}  // namespace bridge
