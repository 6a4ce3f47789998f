// What the bridge makes of the process it is started as: a client that
// leaves standard output closed, and an inherited limit on open descriptors
// far below what many requests in flight need.
#ifdef __linux__  // reads the bridge's limits and environment in /proc
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/bridge_fixture.h"
#include "harness/child_process.h"
#include "harness/deadline.h"
#include "harness/descriptors.h"
#include "harness/finished_run.h"
#include "reliability/gated_bundle.h"
#include "support/process_stats.h"

namespace bridge::testing {
namespace {

std::string ping(int id) { return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping"})"; }

std::string tool_call(int id) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":"x"}})";
}

std::string proc_file(pid_t pid, const std::string& entry) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/" + entry, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The soft and hard "Max open files" of /proc/PID/limits, as written there.
std::pair<std::string, std::string> open_file_limits(pid_t pid) {
  std::istringstream limits(proc_file(pid, "limits"));
  for (std::string line; std::getline(limits, line);) {
    if (line.rfind("Max open files", 0) == 0) {
      std::istringstream fields(line.substr(14));
      std::pair<std::string, std::string> soft_and_hard;
      fields >> soft_and_hard.first >> soft_and_hard.second;
      return soft_and_hard;
    }
  }
  return {};
}

// This process's soft limit on open files lowered to `soft` while the object
// lives, for the bridge started meanwhile to inherit (as from a client that
// runs with macOS's usual 256).
class LoweredOpenFileLimit {
 public:
  explicit LoweredOpenFileLimit(rlim_t soft) {
    EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &saved_), 0);
    rlimit lowered = saved_;
    lowered.rlim_cur = soft;
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  }
  ~LoweredOpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  LoweredOpenFileLimit(const LoweredOpenFileLimit&) = delete;
  LoweredOpenFileLimit& operator=(const LoweredOpenFileLimit&) = delete;

 private:
  rlimit saved_{};
};

constexpr rlim_t kInheritedLimit = 64;

// Whether the hard limit leaves room to raise the inherited one, and /proc
// shows the limits.
bool limit_can_be_raised() {
  rlimit limit{};
  return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_max >= 1024 && !proc_file(::getpid(), "limits").empty();
}

// The numeric id of a request body ("id":N,...).
std::string number_id(const std::string& body) {
  const std::size_t at = body.find("\"id\":") + 5;
  return body.substr(at, body.find(',', at) - at);
}

// The real bridge started with descriptor 1 closed: standard input is a pipe
// from the test, standard error a pipe to it (what the bridge writes there,
// a sanitizer report say, and the end of the process both show on it).
class BridgeWithoutOutput {
 public:
  explicit BridgeWithoutOutput(const BridgeProcess::Environment& environment)
      : child_({.arguments = {MCP_BRIDGE_BINARY},
                .environment = bridge_environment(environment),
                .output = harness::Stream::Closed,
                .errors = harness::Stream::Pipe}) {
    EXPECT_TRUE(child_.started()) << "the bridge did not start";
  }
  ~BridgeWithoutOutput() {
    if (child_.started() && !child_.reaped()) finish();
  }
  BridgeWithoutOutput(const BridgeWithoutOutput&) = delete;
  BridgeWithoutOutput& operator=(const BridgeWithoutOutput&) = delete;

  bool send(const std::string& line) { return harness::write_all(child_.input().get(), line + "\n"); }

  // Ends the input and waits for the bridge to exit; what it wrote to
  // standard error, or nothing when it did not exit with status 0.
  std::optional<std::string> finish() {
    child_.input().reset();
    std::string written;
    std::string no_output;
    UniqueFd none;
    if (!harness::read_until_both_end(none, child_.errors(), no_output, written, harness::Deadline(kWaitLimit))) {
      ADD_FAILURE() << "the bridge did not exit at the end of its input";
      child_.kill_and_reap();
      return std::nullopt;
    }
    const auto exit = child_.wait_exit();
    if (!exit || !exit->succeeded()) return std::nullopt;
    return written;
  }

 private:
  harness::ChildProcess child_;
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

TEST_F(EndToEndTest, ManyMoreRequestsInFlightThanTheInheritedLimitAllows) {
  if (!limit_can_be_raised()) GTEST_SKIP() << "no room above the inherited limit, or no /proc";
  // Each request in flight holds two descriptors: far more requests than
  // the inherited limit leaves room for, all held open at once.
  constexpr int kRequests = 100;
  auto gate = std::make_shared<Gate>();
  ScriptedServer app([&](const std::string& request) {
    const std::string id = number_id(request_body(request));
    return Script().wait_for(gate).send(json_response(R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":{}})"));
  });
  std::unique_ptr<BridgeProcess> bridge;
  {
    const LoweredOpenFileLimit lowered(kInheritedLimit);
    bridge = start_bridge(app.port());
  }
  for (int id = 0; id < kRequests; ++id) ASSERT_TRUE(bridge->send(tool_call(id)));
  const bool all_arrived = app.wait_for_request(kRequests - 1).has_value();
  gate->open();
  std::vector<std::string> replies;
  for (int id = 0; id < kRequests; ++id) {
    const auto reply = bridge->read_line();
    ASSERT_TRUE(reply);
    replies.push_back(*reply);
  }
  EXPECT_TRUE(all_arrived);
  for (const std::string& reply : replies) EXPECT_NE(reply.find(R"("result":{})"), std::string::npos) << reply;
  EXPECT_EQ(open_file_limits(bridge->pid()).first, open_file_limits(::getpid()).second);
}

TEST_F(EndToEndTest, TheApplicationGetsTheInheritedLimitAndNoToken) {
  if (!limit_can_be_raised()) GTEST_SKIP() << "no room above the inherited limit, or no /proc";
  GatedBundle bundle(/*with_bridge=*/true);
  ClosedPort down;
  std::unique_ptr<BridgeProcess> bridge;
  {
    const LoweredOpenFileLimit lowered(kInheritedLimit);
    bridge = std::make_unique<BridgeProcess>(environment_for(down.port()), bundle.bridge());
  }
  ASSERT_TRUE(bridge->send(tool_call(1)));
  const auto reply = bridge->read_line();
  ASSERT_TRUE(reply);
  EXPECT_NE(reply->find("is not responding"), std::string::npos) << *reply;

  const auto app = bundle.started_by(bridge->pid());
  ASSERT_TRUE(app) << "the application was not started";
  EXPECT_EQ(open_file_limits(*app).first, std::to_string(kInheritedLimit));
  EXPECT_EQ(open_file_limits(bridge->pid()).first, open_file_limits(::getpid()).second);
  const std::string environment = proc_file(*app, "environ");
  EXPECT_EQ(environment.find("VANTELO_MCP_AUTHORIZATION"), std::string::npos);
  EXPECT_NE(environment.find("VANTELO_MCP_ENDPOINT=http://127.0.0.1:"), std::string::npos)
      << "the rest of the environment is passed on";

  bundle.release();
  std::vector<ChildProcess> left;
  EXPECT_TRUE(eventually([&] {
    left = children_of(bridge->pid()).value_or(std::vector<ChildProcess>{});
    return left.empty();
  })) << "the application was not reaped: " << left.size() << " children, the first in state " << left.front().state;
}

}  // namespace
}  // namespace bridge::testing

#endif  // __linux__
