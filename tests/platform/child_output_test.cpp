#include "platform/child_output.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <gtest/gtest.h>

#include "base/unique_fd.h"
#include "harness/child_process.h"

namespace bridge {
namespace {

using Clock = std::chrono::steady_clock;

// A shell child whose standard output is the write end of a pipe that only
// it holds; the test keeps the read end, and the code under test reaps it.
struct Child {
  pid_t pid = -1;
  UniqueFd output;
};

Child spawn_shell(const char* script) {
  harness::ChildProcess shell({.arguments = {"/bin/sh", "-c", script}, .input = harness::Stream::Inherit});
  Child child;
  child.output = std::move(shell.output());
  child.pid = shell.release();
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
