// What the bridge makes of the process it is started as: a client that
// leaves standard output closed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "e2e/bridge_fixture.h"

namespace bridge::testing {
namespace {

std::string ping(int id) { return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping"})"; }

// The real bridge started with descriptor 1 closed: standard input is a pipe
// from the test, standard error a pipe to it (what the bridge writes there,
// a sanitizer report say, and the end of the process both show on it).
class BridgeWithoutOutput {
 public:
  explicit BridgeWithoutOutput(const BridgeProcess::Environment& environment) {
    int to_bridge[2];
    int from_bridge[2];
    if (::pipe2(to_bridge, O_CLOEXEC) != 0 || ::pipe2(from_bridge, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe2 failed";
      return;
    }
    input_.reset(to_bridge[1]);
    errors_.reset(from_bridge[0]);
    UniqueFd bridge_input(to_bridge[0]);
    UniqueFd bridge_errors(from_bridge[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, bridge_input.get(), STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, bridge_errors.get(), STDERR_FILENO);
    std::vector<std::string> entries;
    for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name)) entries.push_back(std::string(name) + "=" + value);
    }
    const char* thread_settings = std::getenv("TSAN_OPTIONS");
    entries.push_back(std::string("TSAN_OPTIONS=") + (thread_settings ? thread_settings : "") + ":atexit_sleep_ms=0");
    std::vector<char*> envp;
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* const argv[] = {const_cast<char*>(MCP_BRIDGE_BINARY), nullptr};
    if (posix_spawn(&pid_, MCP_BRIDGE_BINARY, &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_GT(pid_, 0) << "the bridge did not start";
  }
  ~BridgeWithoutOutput() {
    if (pid_ > 0) finish();
  }
  BridgeWithoutOutput(const BridgeWithoutOutput&) = delete;
  BridgeWithoutOutput& operator=(const BridgeWithoutOutput&) = delete;

  bool send(const std::string& line) {
    const std::string bytes = line + "\n";
    return ::write(input_.get(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

  // Ends the input and waits for the bridge to exit; what it wrote to
  // standard error, or nothing when it did not exit with status 0.
  std::optional<std::string> finish() {
    input_.reset();
    std::string written;
    char block[4096];
    for (;;) {
      pollfd waiting{errors_.get(), POLLIN, 0};
      const int ready = ::poll(&waiting, 1, static_cast<int>(kWaitLimit.count() * 1000));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) {
        ADD_FAILURE() << "the bridge did not exit at the end of its input";
        ::kill(pid_, SIGKILL);
        break;
      }
      const ssize_t n = ::read(errors_.get(), block, sizeof block);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      written.append(block, static_cast<std::size_t>(n));
    }
    int status = 0;
    const bool reaped = ::waitpid(pid_, &status, 0) == pid_;
    pid_ = -1;
    if (!reaped || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return written;
  }

 private:
  pid_t pid_ = -1;
  UniqueFd input_;
  UniqueFd errors_;
};

TEST_F(EndToEndTest, WithStandardOutputClosedRepliesNeverReachTheApplication) {
  // Both forms of reply: the bridge hands each message on as soon as it is
  // complete, while its connection is still open.
  const Script replies[] = {
      json_reply(R"({"jsonrpc":"2.0","id":1,"result":{}})"),
      event_stream_reply({R"({"jsonrpc":"2.0","id":2,"result":{}})"}),
  };
  std::size_t next = 0;
  ScriptedServer app([&](const std::string&) { return replies[next++]; });
  BridgeWithoutOutput bridge(environment_for(app.port()));
  for (std::size_t connection = 0; connection < std::size(replies); ++connection) {
    SCOPED_TRACE(connection);
    ASSERT_TRUE(bridge.send(ping(static_cast<int>(connection) + 1)));
    const auto request = app.wait_for_request(connection);
    ASSERT_TRUE(request);
    // Closed by the bridge once the reply was handled: everything the bridge
    // ever sent on this connection has arrived by now.
    ASSERT_TRUE(app.wait_for_client_close(connection));
    EXPECT_EQ(app.received(connection), *request);
  }
  EXPECT_EQ(bridge.finish(), "");
}

}  // namespace
}  // namespace bridge::testing
