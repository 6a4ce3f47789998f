// ChildProcess and run_to_end: a started program sees exactly the
// environment, working directory and signal mask asked for; its exit code
// or ending signal comes back; a bounded wait gives up while it runs on; and
// a child still running when its owner goes is killed and reaped.
#include "harness/child_process.h"

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

#include "harness/finished_run.h"
#include "harness/temp_dir.h"

namespace bridge::harness {
namespace {

using namespace std::chrono_literals;

TEST(ChildProcessTest, ReportsTheExitCodeOrTheEndingSignal) {
  struct Case {
    const char* desc;
    const char* script;
    std::optional<int> code;
    int signal;
  } cases[] = {
      {"exits 0", "exit 0", 0, 0},
      {"exits 3", "exit 3", 3, 0},
      {"killed by SIGTERM", "kill -TERM $$", std::nullopt, SIGTERM},
  };
  for (const Case& c : cases) {
    // Input and output are inherited, so only the exit code and the ending signal are under test.
    ChildProcess child({.arguments = {"/bin/sh", "-c", c.script}, .input = Stream::Inherit, .output = Stream::Inherit});
    ASSERT_TRUE(child.started()) << c.desc;
    const auto exit = child.wait_exit(20s);
    ASSERT_TRUE(exit) << c.desc;
    // The code is nullopt when a signal ended the child, and the signal is 0 when it exited
    // normally.
    EXPECT_EQ(exit->code, c.code) << c.desc;
    EXPECT_EQ(exit->signal, c.signal) << c.desc;
    EXPECT_TRUE(child.reaped()) << c.desc;
  }
}

TEST(ChildProcessTest, SeesExactlyTheEnvironmentGivenAndNothingInherited) {
  ::setenv("HARNESS_TEST_INHERITED", "yes", 1);
  const FinishedRun run = run_to_end({.arguments = {"/usr/bin/env"}, .environment = {"ONLY=this", "AND=that"}}, {}, 20s);
  ::unsetenv("HARNESS_TEST_INHERITED");
  ASSERT_TRUE(run.in_time);
  // env prints the variables in the order they were given.
  EXPECT_EQ(run.output, "ONLY=this\nAND=that\n");
  EXPECT_TRUE(run.exit->succeeded());
}

TEST(ChildProcessTest, RunsInTheWorkingDirectoryGivenAndGetsItsInputAndErrors) {
  const TempDir dir;
  // pwd prints the working directory to output, while cat copies the supplied input to the piped
  // standard error.
  const FinishedRun run = run_to_end({.arguments = {"/bin/sh", "-c", "pwd; cat >&2"},
                                      .working_directory = dir.path(),
                                      .errors = Stream::Pipe},
                                     "to standard error", 20s);
  ASSERT_TRUE(run.in_time);
  EXPECT_EQ(run.output, dir.path() + "\n");
  EXPECT_EQ(run.errors, "to standard error");
}

TEST(ChildProcessTest, BoundedWaitGivesUpWhileTheChildRunsAndSeesItsExitLater) {
  ChildProcess child({.arguments = {"/bin/cat"}, .output = Stream::Inherit});
  ASSERT_TRUE(child.started());
  // cat blocks on its open input, so the 20ms wait returns empty and the child is neither ended
  // nor reaped.
  EXPECT_FALSE(child.wait_exit(20ms)) << "cat runs until its input ends";
  EXPECT_FALSE(child.reaped());
  // Closing the input's write end gives cat end of input, so it exits with 0.
  child.input().reset();
  const auto exit = child.wait_exit(20s);
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->succeeded());
}

TEST(ChildProcessTest, ChildStillRunningWhenItsOwnerGoesIsKilledAndReaped) {
  pid_t pid = -1;
  {
    ChildProcess child({.arguments = {"/bin/cat"}, .output = Stream::Inherit});
    ASSERT_TRUE(child.started());
    // The pid is kept past the destructor so the test can probe it afterwards.
    pid = child.pid();
  }
  int status = 0;
  // ECHILD shows the child is already reaped; a child that was only killed would still be found as
  // a zombie.
  EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD) << "no child of ours is left to reap";
}

TEST(ChildProcessTest, StandardDescriptorsArePipedInheritedOrClosedAsAsked) {
  // The shell cannot copy a descriptor that is not open.
  const char* script = "(exec 3>&1) 2>/dev/null || exit 7";
  struct Case {
    Stream output;
    int code;
  } cases[] = {{Stream::Pipe, 0}, {Stream::Inherit, 0}, {Stream::Closed, 7}};
  for (const Case& c : cases) {
    ChildProcess child({.arguments = {"/bin/sh", "-c", script}, .input = Stream::Closed, .output = c.output});
    // output() yields a handle only when the output is piped.
    EXPECT_EQ(static_cast<bool>(child.output()), c.output == Stream::Pipe);
    const auto exit = child.wait_exit(20s);
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->code, c.code) << static_cast<int>(c.output);
  }
}

TEST(ChildProcessTest, ReleasedChildIsLeftToItsNewOwnerToReap) {
  pid_t pid = -1;
  {
    ChildProcess child({.arguments = {"/bin/sh", "-c", "exit 5"}, .input = Stream::Inherit, .output = Stream::Inherit});
    // release hands back the pid and gives up ownership, so the destructor neither kills nor reaps
    // the child.
    pid = child.release();
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid) << "neither killed nor reaped when its owner went";
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
}

TEST(ChildProcessTest, UnblocksSignalsInTheChildOnlyWhenAsked) {
  sigset_t user_signal;
  sigemptyset(&user_signal);
  sigaddset(&user_signal, SIGUSR1);
  sigset_t before;
  // The child inherits this thread's signal mask across fork and exec unless unblock_signals is
  // set.
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &user_signal, &before), 0);
  struct Case {
    bool unblock;
    int signal;
  } cases[] = {{false, 0}, {true, SIGUSR1}};
  for (const Case& c : cases) {
    ChildProcess child({.arguments = {"/bin/sh", "-c", "kill -USR1 $$; exit 0"},
                        .input = Stream::Inherit,
                        .output = Stream::Inherit,
                        .unblock_signals = c.unblock});
    const auto exit = child.wait_exit(20s);
    ASSERT_TRUE(exit) << "unblock " << c.unblock;
    // With SIGUSR1 still blocked, the shell's kill only leaves it pending and the shell exits with
    // 0. Once unblocked, the signal ends the child.
    EXPECT_EQ(exit->signal, c.signal) << "unblock " << c.unblock;
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

TEST(ChildProcessTest, ProgramThatCannotBeStartedIsReportedSo) {
  // The program does not exist, so the child is reported as not started and no exit can ever be
  // seen.
  ChildProcess child({.arguments = {"/nonexistent/program"}});
  EXPECT_FALSE(child.started());
  EXPECT_FALSE(child.wait_exit(20ms));
  EXPECT_FALSE(run_to_end({.arguments = {"/nonexistent/program"}}, {}, 20ms).started);
}

}  // namespace
}  // namespace bridge::harness
