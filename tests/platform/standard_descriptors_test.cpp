// Each case runs in a child process, which closes some of its standard
// descriptors (the others are pipes, to tell them apart) and then calls
// open_missing_standard_descriptors.
#include "platform/standard_descriptors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace bridge {
namespace {

// Bits of the child's exit status, one per descriptor that ended up wrong.
int check_in_child(const std::vector<int>& closed, dev_t null_device) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return 0x40;
  for (int fd = 0; fd <= 2; ++fd) ::dup2(fd == 0 ? pipe_ends[0] : pipe_ends[1], fd);
  for (const int fd : closed) ::close(fd);

  open_missing_standard_descriptors();

  int wrong = 0;
  for (int fd = 0; fd <= 2; ++fd) {
    struct stat info {};
    const bool was_closed = std::find(closed.begin(), closed.end(), fd) != closed.end();
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &info) != 0 || flags < 0) {
      wrong |= 1 << fd;
    } else if (was_closed) {
      const int expected_mode = fd == 0 ? O_RDONLY : O_WRONLY;
      if (!S_ISCHR(info.st_mode) || info.st_rdev != null_device || (flags & O_ACCMODE) != expected_mode) {
        wrong |= 1 << fd;
      }
    } else if (!S_ISFIFO(info.st_mode)) {
      wrong |= 1 << fd;
    }
  }
  return wrong;
}

TEST(StandardDescriptorsTest, ClosedOnesGoToDevNullOpenOnesStay) {
  struct stat null_info {};
  ASSERT_EQ(::stat("/dev/null", &null_info), 0);
  const std::vector<int> cases[] = {{}, {0}, {1}, {2}, {0, 2}, {1, 2}, {0, 1, 2}};
  for (const std::vector<int>& closed : cases) {
    SCOPED_TRACE(::testing::PrintToString(closed));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(check_in_child(closed, null_info.st_rdev));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "bit N: descriptor N is wrong";
  }
}

}  // namespace
}  // namespace bridge
