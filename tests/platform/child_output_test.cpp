#include "platform/child_output.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <gtest/gtest.h>

#include "base/unique_fd.h"

namespace bridge {
namespace {

using Clock = std::chrono::steady_clock;

// A shell child whose standard output is the write end of a pipe that only
// it holds; the test keeps the read end.
struct Child {
  pid_t pid = -1;
  UniqueFd output;
};

Child spawn_shell(const char* script) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  UniqueFd read_end(fds[0]);
  UniqueFd write_end(fds[1]);
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDOUT_FILENO);
  char shell[] = "/bin/sh";
  char flag[] = "-c";
  std::string text = script;
  char* arguments[] = {shell, flag, text.data(), nullptr};
  char* environment[] = {nullptr};
  Child child;
  if (::posix_spawn(&child.pid, shell, &actions, nullptr, arguments, environment) != 0) child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  child.output = std::move(read_end);
  return child;
}

// True when `pid` is no child of this process any more: it was reaped.
bool was_reaped(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD; }

TEST(ReadChildOutput, ReadsEverythingAndReapsTheChild) {
  // More than one pipe's worth, in several writes, then an exit with a
  // failure status, which does not matter.
  Child child = spawn_shell("i=0; while [ $i -lt 4000 ]; do echo \"line $i of the output\"; i=$((i+1)); done; exit 3");
  ASSERT_GT(child.pid, 0);
  const auto output = read_child_output(child.output.get(), child.pid, Clock::now() + std::chrono::seconds(60));
  ASSERT_TRUE(output);
  EXPECT_TRUE(output->starts_with("line 0 of the output\nline 1 of the output\n"));
  EXPECT_TRUE(output->ends_with("line 3999 of the output\n"));
  EXPECT_TRUE(was_reaped(child.pid));
}

TEST(ReadChildOutput, AChildThatHangsIsKilledAndReapedAtTheDeadline) {
  struct Case {
    const char* desc;
    const char* script;
  };
  const Case cases[] = {
      {"writes part of its output, then hangs", "echo '('; exec sleep 600"},
      {"closes its output, then hangs", "exec >&-; exec sleep 600"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desc);
    Child child = spawn_shell(c.script);
    ASSERT_GT(child.pid, 0);
    const auto output = read_child_output(child.output.get(), child.pid, Clock::now() + std::chrono::milliseconds(200));
    EXPECT_EQ(output, std::nullopt);
    EXPECT_TRUE(was_reaped(child.pid));
  }
}

TEST(ReadChildOutput, AChildReapedElsewhereGivesNothing) {
  Child child = spawn_shell("echo done");
  ASSERT_GT(child.pid, 0);
  ASSERT_EQ(::waitpid(child.pid, nullptr, 0), child.pid);
  EXPECT_EQ(read_child_output(child.output.get(), child.pid, Clock::now() + std::chrono::seconds(60)), std::nullopt);
}

}  // namespace
}  // namespace bridge
