// The report's lines on the profile directory (does it exist, can the cache
// be stored there) and on the tools cache file in it (absent, valid with its
// tools and age, or unusable and why). Reads only: nothing is created and
// the cache is never written.
#pragma once

#include <ctime>

#include "check/check_line.h"
#include "core/config.h"

namespace bridge {

CheckLine profile_directory_line(const BridgeConfig& config);
// `now` dates the cache file's age.
CheckLine cache_file_line(const BridgeConfig& config, std::time_t now);

}  // namespace bridge
