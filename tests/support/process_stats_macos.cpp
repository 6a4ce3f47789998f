// macOS has no /proc: every figure is absent, and the tests that need one
// skip themselves.
#include "support/process_stats.h"

namespace bridge::testing {

std::optional<std::vector<int>> open_descriptors(pid_t) { return std::nullopt; }
std::optional<std::size_t> open_descriptor_count(pid_t) { return std::nullopt; }
std::optional<std::vector<int>> open_sockets(pid_t) { return std::nullopt; }
std::optional<std::size_t> resident_kib(pid_t) { return std::nullopt; }
std::optional<std::size_t> thread_count(pid_t) { return std::nullopt; }
std::optional<std::vector<std::string>> environment_of(pid_t) { return std::nullopt; }
std::optional<std::vector<ChildProcess>> children_of(pid_t) { return std::nullopt; }

}  // namespace bridge::testing
