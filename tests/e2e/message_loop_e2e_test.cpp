// The message loop as a client sees it: which lines get which replies, how
// the bridge ends, and how it copes with a client that stops reading.
#include <gtest/gtest.h>

#include "e2e/bridge_fixture.h"

namespace bridge::testing {
namespace {

// Drives a started bridge process through its standard input and output, checking which lines draw
// replies and how the process ends. Most tests point the bridge at a ClosedPort, so no application
// ever answers. ClassifiesEveryLine follows each line with sync(), whose returned vector holds
// only what came back ahead of the marker, so a line that draws no reply shows up as an empty
// vector. Other tests close standard input or output, or keep an application silent, and then
// check the exit code and that no reply is left over.
constexpr const char* kInvalidRequest = kInvalidRequestReply;

// One input line and what it should draw; an empty replies vector means the line must get no reply
// at all.
struct LineCase {
  const char* desc;
  std::string line;
  std::vector<std::string> replies;  // before the marker's reply
};

TEST_F(EndToEndTest, ClassifiesEveryLine) {
  ClosedPort down;
  auto bridge = start_bridge(down.port());
  const LineCase cases[] = {
      {"empty line", "", {}},
      {"spaces and tabs", " \t  ", {}},
      {"Unicode white space only", "\xE3\x80\x80\xC2\xA0", {}},
      {"syntax error", "{\"jsonrpc\":", {kParseErrorReply}},
      {"empty batch", "[]", {kInvalidRequest}},
      {"batch of requests", R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", {kInvalidRequest}},
      {"string", "\"hello\"", {kInvalidRequest}},
      {"number", "42", {kInvalidRequest}},
      {"null", "null", {kInvalidRequest}},
      {"reply from the client", R"({"jsonrpc":"2.0","id":5,"result":{}})", {}},
      {"method that is a number", R"({"jsonrpc":"2.0","id":5,"method":12})", {}},
      {"notification while the application is down", R"({"jsonrpc":"2.0","method":"notifications/initialized"})", {}},
      {"null id is a notification", R"({"jsonrpc":"2.0","id":null,"method":"ping"})", {}},
      {"cancellation of nothing", R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":9}})", {}},
      {"cancellation without params", R"({"jsonrpc":"2.0","method":"notifications/cancelled"})", {}},
  };
  // All cases share one bridge process, so calling sync after every line ties each reply to the
  // line that caused it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desc);
    ASSERT_TRUE(bridge->send(c.line));
    EXPECT_EQ(bridge->sync(), c.replies);
  }
}

TEST_F(EndToEndTest, RequestsGetTheirRepliesWithCarriageReturnsAndInvalidUtf8) {
  ClosedPort down;
  auto bridge = start_bridge(down.port());
  // The line ends in CR LF; the expected ping result shows the carriage return does not stop the
  // request from being read.
  bridge->send_raw("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\r\n");
  EXPECT_EQ(bridge->read_line(), R"({"jsonrpc":"2.0","id":1,"result":{}})");
  // The invalid byte becomes U+FFFD inside the id string.
  bridge->send_raw("{\"jsonrpc\":\"2.0\",\"id\":\"a\xFF\",\"method\":\"ping\"}\n");
  // read_line compares raw bytes, so the replacement character is spelled out as its three-byte
  // UTF-8 form.
  EXPECT_EQ(bridge->read_line(), "{\"jsonrpc\":\"2.0\",\"id\":\"a\xEF\xBF\xBD\",\"result\":{}}");
}

TEST_F(EndToEndTest, LastLineWithoutLineFeedIsHandledThenTheBridgeExits) {
  ClosedPort down;
  auto bridge = start_bridge(down.port());
  // A request would be cancelled by the end of input; a batch is answered by
  // the reading thread itself, so its reply shows the line was handled.
  bridge->send_raw(R"([{"jsonrpc":"2.0","id":3,"method":"ping"}])");
  // No line feed follows the batch, so only closing input ends that last line.
  bridge->close_input();
  EXPECT_EQ(bridge->read_line(), kInvalidRequest);
  EXPECT_EQ(bridge->wait_exit(), 0);
}

TEST_F(EndToEndTest, EndOfInputWhileARequestWaitsExitsAtOnceWithoutReply) {
  ScriptedServer app(Script().then_stay_silent());
  auto bridge = start_bridge(app.port());
  bridge->send(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"slow"}})");
  // Waiting until the application holds request 0 makes sure the request is in flight when input
  // ends.
  ASSERT_TRUE(app.wait_for_request(0));
  bridge->close_input();
  EXPECT_EQ(bridge->wait_exit(), 0);
  EXPECT_TRUE(app.wait_for_client_close(0));
  // End of output gives nullopt: the bridge wrote nothing for the waiting request before it
  // exited.
  EXPECT_EQ(bridge->read_line(), std::nullopt);
}

TEST_F(EndToEndTest, ClosedStandardOutputNeitherKillsNorHangsTheBridge) {
  ClosedPort down;
  auto bridge = start_bridge(down.port());
  // From here on, every ping and every parse error would draw a reply that has nowhere to go; the
  // 100 lines and the exit code of 0 show the bridge keeps reading and still ends cleanly.
  bridge->close_output();
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(bridge->send(R"({"jsonrpc":"2.0","id":)" + std::to_string(i) + R"(,"method":"ping"})"));
    ASSERT_TRUE(bridge->send("not json"));
  }
  bridge->close_input();
  EXPECT_EQ(bridge->wait_exit(), 0);
}

TEST_F(EndToEndTest, NotConfiguredBridgeAnswersEveryRequestWithTheSameError) {
  ScriptedServer app(json_reply(R"({"jsonrpc":"2.0","id":"r","result":{}})"));
  // Built directly rather than through start_bridge, with only the endpoint and LANG in its
  // environment; the -32001 replies below show the bridge treats itself as not configured.
  auto bridge = std::make_unique<BridgeProcess>(BridgeProcess::Environment{
      {"VANTELO_MCP_ENDPOINT", "http://127.0.0.1:" + std::to_string(app.port()) + "/mcp"}, {"LANG", "C"}});
  for (const char* method : {"initialize", "ping", "tools/list"}) {
    SCOPED_TRACE(method);
    bridge->send(std::string(R"({"jsonrpc":"2.0","id":"r","method":")") + method + "\"}");
    EXPECT_EQ(bridge->read_line(),
              R"({"jsonrpc":"2.0","id":"r","error":{"code":-32001,"message":"MCP is not enabled or the access credentials are invalid"}})");
  }
  bridge->send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  // The sync makes sure the notification has been handled before the connection count is checked.
  bridge->sync();
  EXPECT_EQ(app.connection_count(), 0u) << "nothing may be sent while not configured";
}

}  // namespace
}  // namespace bridge::testing
