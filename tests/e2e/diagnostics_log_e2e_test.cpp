// The diagnostics log as a user turns it on: one line per event, what
// happened and how each request was served, never the token or a message's
// contents; and nothing at all when it is not asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/bridge_fixture.h"
#include "support/finished_process.h"
#include "support/process_stats.h"

namespace bridge::testing {
namespace {

// The log's lines without their stamp ("TIME mcp-bridge[PID] ").
std::vector<std::string> events_in(const std::string& text) {
  std::vector<std::string> events;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    const std::size_t after = line.find("] ");
    events.push_back(after == std::string::npos ? line : line.substr(after + 2));
  }
  return events;
}

// True when some event starts with `prefix` and contains `part`.
bool has_event(const std::vector<std::string>& events, const std::string& prefix, const std::string& part = "") {
  for (const auto& event : events) {
    if (event.rfind(prefix, 0) == 0 && event.find(part) != std::string::npos) return true;
  }
  return false;
}

// Waits until the log at `path` holds such an event: a request's line comes
// just after its reply, so a test waits for it before it ends the bridge.
bool logged(const std::string& path, const std::string& prefix, const std::string& part = "") {
  return eventually([&] { return has_event(events_in(harness::read_file(path)), prefix, part); });
}

TEST_F(EndToEndTest, TheLogTellsHowEachRequestWasServed) {
  const std::string secret_content = "do-not-log-this-content";
  ScriptedServer app([&](const std::string& request) {
    const std::string body = request_body(request);
    if (body.find("\"fail\"") != std::string::npos) return json_reply("", 500);
    if (body.find("\"method\":\"notifications/") != std::string::npos) return json_reply("", 202);
    return json_reply(R"({"jsonrpc":"2.0","id":"ok","result":{"text":")" + secret_content + "\"}}");
  });
  auto environment = environment_for(app.port());
  const std::string log_path = profile_.file("bridge.log");
  environment["VANTELO_MCP_LOG"] = log_path;
  {
    BridgeProcess bridge(environment);
    bridge.send(R"({"jsonrpc":"2.0","id":"ok","method":"tools/call","params":{"arguments":")" + secret_content + "\"}}");
    ASSERT_TRUE(bridge.read_line());
    EXPECT_TRUE(logged(log_path, "request tools/call id \"ok\": forwarded, ", " bytes"));
    bridge.send(R"({"jsonrpc":"2.0","id":"fail","method":"ping"})");
    ASSERT_TRUE(bridge.read_line());
    EXPECT_TRUE(logged(log_path, "request ping id \"fail\": failed: MCP connection failed (500), "));
    bridge.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    EXPECT_TRUE(logged(log_path, "notification notifications/initialized: delivered (HTTP 202)"));
    bridge.close_input();
    EXPECT_EQ(bridge.wait_exit(), 0);
  }
  const std::string text = harness::read_file(log_path);
  const auto events = events_in(text);
  EXPECT_TRUE(has_event(events, "start mcp-bridge ", "endpoint http://127.0.0.1:" + std::to_string(app.port()) + "/mcp"));
  EXPECT_TRUE(has_event(events, "start mcp-bridge ", "token well formed (71 bytes)"));
  EXPECT_TRUE(has_event(events, "end of input: "));
  EXPECT_EQ(text.find(kToken.substr(7)), std::string::npos) << "the token is in the log";
  EXPECT_EQ(text.find(secret_content), std::string::npos) << "a message's contents are in the log";
  for (const auto& event : events) EXPECT_EQ(event.find('\r'), std::string::npos);
}

TEST_F(EndToEndTest, TheLogTellsCacheReadsAndLaunches) {
  harness::write_file(cache_path(), R"({"tools":{"tools":[]}})");
  ClosedPort down;
  auto environment = environment_for(down.port());
  const std::string log_path = profile_.file("bridge.log");
  environment["VANTELO_MCP_LOG"] = log_path;
  {
    BridgeProcess bridge(environment);
    bridge.send(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
    ASSERT_TRUE(bridge.read_line());
    EXPECT_TRUE(logged(log_path, "request tools/list id 1: from the cache, "));
    bridge.send(R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{}})");
    ASSERT_TRUE(bridge.read_line());
    EXPECT_TRUE(logged(log_path, "request initialize id 2: answered locally, "));
    bridge.send(R"({"jsonrpc":"2.0","id":3,"method":"tools/call"})");
    ASSERT_TRUE(bridge.read_line());
    EXPECT_TRUE(logged(log_path, "request tools/call id 3: after a launch, failed: Vantelo VIP is not responding."));
  }
  const auto events = events_in(harness::read_file(log_path));
  EXPECT_TRUE(has_event(events, "cache read \"tools\": found"));
  EXPECT_TRUE(has_event(events, "cache read \"initialize\": no such entry"));
  EXPECT_TRUE(has_event(events, "launch: no application bundle holds the bridge: nothing started"));
  EXPECT_TRUE(has_event(events, "launch: no answer after 0 probes"));
}

TEST_F(EndToEndTest, WithoutTheSettingNothingIsLoggedAnywhere) {
  ClosedPort down;
  auto environment = environment_for(down.port());
  const std::string input = "not json\n";  // answered on the main thread, before the end of input
  const FinishedProcess quiet = run_to_end({MCP_BRIDGE_BINARY}, environment, input);
  EXPECT_EQ(quiet.exit_status, 0);
  EXPECT_EQ(quiet.errors, "");
  environment["VANTELO_MCP_LOG"] = "stderr";
  const FinishedProcess logged = run_to_end({MCP_BRIDGE_BINARY}, environment, input);
  EXPECT_EQ(logged.exit_status, 0);
  EXPECT_EQ(logged.output, quiet.output);  // standard output is the client's alone
  EXPECT_TRUE(has_event(events_in(logged.errors), "start mcp-bridge "));
  EXPECT_TRUE(has_event(events_in(logged.errors), "end of input: "));
}

}  // namespace
}  // namespace bridge::testing
