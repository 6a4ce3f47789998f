// The process's limit on open descriptors (RLIMIT_NOFILE). Every request in
// flight holds a socket to the application and a duplicate of it in its
// cancel handle, so the soft limit a client passes on (often 256 on macOS)
// caps how many requests the bridge can carry at once. At start the bridge
// raises its soft limit as far as it may, and gives the limit it inherited
// back to the application it launches (where the platform allows: see
// launcher.h). Called once, from main, before other threads exist.
#pragma once

#include <cstdint>
#include <optional>

namespace bridge {

// Raises the soft limit to the hard limit (on macOS at most OPEN_MAX, the
// most setrlimit accepts there). Returns the soft limit the process had
// before, when it was raised; nothing when it was already that high or could
// not be changed.
std::optional<std::uint64_t> raise_open_file_limit();

}  // namespace bridge
