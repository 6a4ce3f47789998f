// Faults of the application and of the client, through the real bridge: an
// application that closes, resets or stalls in the middle of a response head,
// a chunked body or an event stream, and a client that closes the bridge's
// standard output while large replies stream. Each time the client gets the
// right error reply (or nothing, when it cancelled), and the bridge goes on
// serving the requests that follow.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "e2e/bridge_fixture.h"
#include "transport/exchange_result.h"

namespace bridge::testing {
namespace {

const std::string kProgress =
    R"({"jsonrpc":"2.0","method":"notifications/progress","params":{"progressToken":"t","progress":1}})";

std::string result_for(const std::string& id) { return R"({"jsonrpc":"2.0","id":")" + id + R"(","result":{}})"; }

std::string error_for(const std::string& id, const std::string& message) {
  return R"({"jsonrpc":"2.0","id":")" + id + R"(","error":{"code":-32603,"message":")" + message + "\"}}";
}

std::string request(const std::string& id, const std::string& method) {
  return R"({"jsonrpc":"2.0","id":")" + id + R"(","method":")" + method + "\"}";
}

std::string cancellation(const std::string& id) {
  return R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":")" + id + "\"}}";
}

const std::string kClosed = "The app closed the connection";
const std::string kReset = os_error_text(ECONNRESET);  // "Connection reset by peer (os error 104)"

const std::string kChunkedJson = response_head(200, {"Content-Type: application/json", "Transfer-Encoding: chunked"});
const std::string kChunkedEvents = response_head(200, {"Content-Type: text/event-stream", "Transfer-Encoding: chunked"});
const std::string kEventsUntilClose = response_head(200, {"Content-Type: text/event-stream"});

// A scripted application that answers each request by its id: the scripts of
// the cases, and a plain result for every other id.
class ScriptsById {
 public:
  void add(const std::string& id, Script script) { scripts_.emplace(id, std::move(script)); }
  ScriptedServer::Responder responder() const {
    return [scripts = scripts_](const std::string& request_bytes) {
      const std::string body = request_body(request_bytes);
      for (const auto& [id, script] : scripts) {
        if (body.find("\"" + id + "\"") != std::string::npos) return script;
      }
      const std::size_t at = body.find("\"id\":\"");
      const std::string id = body.substr(at + 6, body.find('"', at + 6) - at - 6);
      return json_reply(result_for(id));
    };
  }

 private:
  std::map<std::string, Script> scripts_;
};

struct CutCase {
  const char* desc;
  const char* method;
  Script script;
  std::vector<std::string> replies;  // with "ID" for the request's id
};

std::string with_id(std::string text, const std::string& id) {
  const std::size_t at = text.find("\"ID\"");
  if (at != std::string::npos) text.replace(at, 4, "\"" + id + "\"");
  return text;
}

TEST_F(EndToEndTest, ApplicationClosingOrResettingMidResponseGivesTheRightError) {
  const std::string event = sse_event(kProgress);
  const std::string event_chunk = chunked(event, event.size());  // one chunk, then the last chunk
  const std::string first_chunk = event_chunk.substr(0, event_chunk.size() - 5);  // without "0\r\n\r\n"
  std::vector<CutCase> cases;
  cases.push_back({"status line cut, closed", "ping", Script().send("HTTP/1.1 20").then_close(),
                   {error_for("ID", kClosed)}});
  cases.push_back({"status line cut, reset", "ping", Script().send("HTTP/1.1 20").then_reset(),
                   {error_for("ID", kReset)}});
  cases.push_back({"inside the header block, closed", "ping",
                   Script().send("HTTP/1.1 200 OK\r\nContent-Type: applic").then_close(), {error_for("ID", kClosed)}});
  cases.push_back({"inside the header block, reset", "ping",
                   Script().send("HTTP/1.1 200 OK\r\nContent-Type: applic").then_reset(), {error_for("ID", kReset)}});
  cases.push_back({"inside a chunk, closed", "ping", Script().send(kChunkedJson + "40\r\n{\"jsonrpc\"").then_close(),
                   {error_for("ID", kClosed)}});
  cases.push_back({"inside a chunk, reset", "ping", Script().send(kChunkedJson + "40\r\n{\"jsonrpc\"").then_reset(),
                   {error_for("ID", kReset)}});
  cases.push_back({"before the next chunk size, closed", "ping", Script().send(kChunkedJson + "2\r\n{}\r\n").then_close(),
                   {error_for("ID", kClosed)}});
  cases.push_back({"chunked event stream after one event, closed", "tools/call",
                   Script().send(kChunkedEvents + first_chunk + "1f\r\ndata: {\"jsonrpc\"").then_close(),
                   {kProgress, error_for("ID", kClosed)}});
  cases.push_back({"chunked event stream after one event, reset", "tools/call",
                   Script().send(kChunkedEvents + first_chunk).then_reset(), {kProgress, error_for("ID", kReset)}});
  cases.push_back({"event stream with a length, cut after one event", "tools/call",
                   Script().send(response_head(200, {"Content-Type: text/event-stream", "Content-Length: 1000"}) + event)
                       .then_close(),
                   {kProgress, error_for("ID", kClosed)}});
  cases.push_back({"event stream until close, reset after one event", "tools/call",
                   Script().send(kEventsUntilClose + event).then_reset(), {kProgress, error_for("ID", kReset)}});
  // Closing is how this framing ends: the last event counts even without
  // its empty line.
  cases.push_back({"event stream until close, last event without its empty line", "tools/call",
                   Script().send(kEventsUntilClose + event + "data: " + result_for("ID") + "\n").then_close(),
                   {kProgress, result_for("ID")}});
  // A held reply: the events already read are dropped with the failure.
  cases.push_back({"held tool list, cut after one event", "tools/list",
                   Script().send(kChunkedEvents + first_chunk).then_close(), {error_for("ID", kClosed)}});

  ScriptsById scripts;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::string id = "case-" + std::to_string(i);
    Script script = cases[i].script;
    // The scripted bytes name the request by "ID" where they carry its id.
    Script with_ids;
    for (const auto& step : script.steps()) with_ids.send(with_id(step.bytes, id));
    if (script.ending() == Script::Ending::Reset) with_ids.then_reset();
    scripts.add(id, with_ids);
  }
  ScriptedServer app(scripts.responder());
  auto bridge = start_bridge(app.port());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].desc);
    const std::string id = "case-" + std::to_string(i);
    ASSERT_TRUE(bridge->send(request(id, cases[i].method)));
    for (const std::string& reply : cases[i].replies) EXPECT_EQ(bridge->read_line(), with_id(reply, id));
    // The bridge goes on serving.
    ASSERT_TRUE(bridge->send(request("after-" + id, "ping")));
    EXPECT_EQ(bridge->read_line(), result_for("after-" + id));
  }
  EXPECT_EQ(bridge->sync(), std::vector<std::string>{});
}

TEST_F(EndToEndTest, StalledApplicationCancelledMidResponseWritesNothingMore) {
  const std::string event = sse_event(kProgress);
  struct StallCase {
    const char* desc;
    const char* method;
    std::string bytes;                 // sent before the application stalls
    std::vector<std::string> replies;  // reach the client before the cancellation
  } cases[] = {
      {"inside the header block", "ping", "HTTP/1.1 200 OK\r\nContent-Le", {}},
      {"inside a chunk", "ping", kChunkedJson + "40\r\n{\"jsonrpc\"", {}},
      {"inside an event stream, after one event", "tools/call", kEventsUntilClose + event + "data: {", {kProgress}},
      {"inside a held tool list", "tools/list", kChunkedEvents + chunked(event, event.size()).substr(0, 20), {}},
  };
  ScriptsById scripts;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    scripts.add("stall-" + std::to_string(i), Script().send(cases[i].bytes).then_stay_silent());
  }
  ScriptedServer app(scripts.responder());
  auto bridge = start_bridge(app.port());
  std::size_t connection = 0;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].desc);
    const std::string id = "stall-" + std::to_string(i);
    ASSERT_TRUE(bridge->send(request(id, cases[i].method)));
    ASSERT_TRUE(app.wait_for_request(connection));
    for (const std::string& reply : cases[i].replies) EXPECT_EQ(bridge->read_line(), reply);
    ASSERT_TRUE(bridge->send(cancellation(id)));
    EXPECT_TRUE(app.wait_for_client_close(connection));
    ++connection;
    ASSERT_TRUE(bridge->send(request("after-" + id, "ping")));
    EXPECT_EQ(bridge->read_line(), result_for("after-" + id));
    ++connection;
  }
  EXPECT_EQ(bridge->sync(), std::vector<std::string>{});
}

TEST_F(EndToEndTest, ClosedStandardOutputWhileLargeRepliesStream) {
  // Three tool calls stream 8 MiB each, in 256 KiB messages; the client
  // stops reading, then closes its end of the pipe in the middle of it all.
  const std::string message = R"({"jsonrpc":"2.0","method":"notifications/message","params":{"data":")" +
                              std::string(256 * 1024, 'x') + "\"}}";
  ScriptedServer app([&](const std::string& request_bytes) {
    if (request_body(request_bytes).find("\"ping\"") != std::string::npos) return json_reply(result_for("p"));
    Script script;
    script.send(kEventsUntilClose);
    for (int i = 0; i < 32; ++i) script.send(sse_event(message));
    return script.then_close();
  });
  auto bridge = start_bridge(app.port());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(bridge->send(request("big-" + std::to_string(i), "tools/call")));
  ASSERT_TRUE(bridge->wait_for_output());  // the replies are being written
  bridge->close_output();
  // Every later line, the main thread's own replies included, meets a
  // closed pipe; the bridge neither dies of it nor stops reading.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(bridge->send(request("p", "ping")));
    ASSERT_TRUE(bridge->send("not json"));
  }
  // Every exchange runs to its end: the three streams are read in full and
  // the pings answered, although nothing reaches the client any more.
  for (std::size_t i = 0; i < 3 + 20; ++i) EXPECT_TRUE(app.wait_for_client_close(i));
  bridge->close_input();
  EXPECT_EQ(bridge->wait_exit(), 0);
}

}  // namespace
}  // namespace bridge::testing
