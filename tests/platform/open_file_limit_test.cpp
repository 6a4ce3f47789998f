// Each case runs in a child process, so that the test process keeps its own
// limit.
#include "platform/open_file_limit.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace bridge {
namespace {

// The child's exit status: 0 when every check held, else the number of the
// first one that failed.
int raise_in_child(rlim_t inherited) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1;
  const rlim_t hard = limit.rlim_max;
  limit.rlim_cur = inherited;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
  if (raise_open_file_limit() != static_cast<std::uint64_t>(inherited)) return 3;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur != hard || limit.rlim_max != hard) return 4;
  // Already as high as it goes: nothing to give back later.
  if (raise_open_file_limit().has_value()) return 5;
  return 0;
}

TEST(OpenFileLimitTest, SoftLimitIsRaisedToTheHardOneAndTheInheritedOneReturned) {
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max < 128) GTEST_SKIP() << "hard limit " << limit.rlim_max;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(raise_in_child(64));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "check number " << WEXITSTATUS(status) << " failed";
}

}  // namespace
}  // namespace bridge
