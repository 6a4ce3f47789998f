#include "platform/open_file_limit.h"

#include <sys/resource.h>
#ifdef __APPLE__
#include <sys/syslimits.h>  // OPEN_MAX
#endif

namespace bridge {
namespace {

// The highest soft limit the system accepts under the hard limit `hard`.
rlim_t highest_soft_limit(rlim_t hard) {
#ifdef __APPLE__
  // macOS refuses a soft limit above OPEN_MAX (and the hard limit is often
  // RLIM_INFINITY there).
  return hard < static_cast<rlim_t>(OPEN_MAX) ? hard : static_cast<rlim_t>(OPEN_MAX);
#else
  return hard;
#endif
}

}  // namespace

std::optional<std::uint64_t> raise_open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
  const rlim_t inherited = limit.rlim_cur;
  const rlim_t highest = highest_soft_limit(limit.rlim_max);
  // RLIM_INFINITY is the largest value on both systems: never raised.
  if (inherited >= highest) return std::nullopt;
  limit.rlim_cur = highest;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(inherited);
}

}  // namespace bridge
