// Every request that is not cancelled gets exactly one response, whatever
// the application's reply holds: a completed exchange without a response to
// the request is answered by the bridge with an error after the messages
// that were passed on, and one with a response gets nothing more.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e/bridge_fixture.h"

namespace bridge::testing {
namespace {

// Checks that each client request draws exactly one response, using a ScriptedServer in place of
// the application. event_stream packs events into a text/event-stream reply, and with_id fills in
// the ID placeholder. json_of, events_of and head_only return factories that a ReplyCase calls
// with the request's id to build that case's Script. The main test gives each case its own string
// id and lets the server pick the case by finding that id in the request body. It then reads the
// expected lines and requires an empty sync. Further tests cover id comparison, cancellation, and
// when the tool list is read again.
const std::string kProgress = R"({"jsonrpc":"2.0","method":"notifications/progress","params":{"progress":1}})";
// Tail of the error the bridge writes for a finished exchange with no response; each case puts the
// jsonrpc and id parts in front of it.
const std::string kMalformed = R"(,"error":{"code":-32603,"message":"Malformed response"}})";

// Events are joined as given, so each must already end with its own blank line. Content-Length
// gives the body a definite end.
std::string event_stream(const std::vector<std::string>& events) {
  std::string body;
  for (const auto& event : events) body += event;
  return response_head(200, {"Content-Type: text/event-stream", "Content-Length: " + std::to_string(body.size())}) +
         body;
}

std::string with_id(std::string text, const std::string& id) {
  // Replaces every occurrence of ID, not only the first. For example, with_id of {"id":ID} and
  // "r3" (with its quotes) gives {"id":"r3"}.
  for (std::size_t at; (at = text.find("ID")) != std::string::npos;) text.replace(at, 2, id);
  return text;
}

// The application's reply and what the client gets, "ID" standing for the
// request's id in both.
struct ReplyCase {
  const char* desc;
  const char* method;
  // Takes the id because the Script is built per request, with that case's id filled in.
  std::function<Script(const std::string& id)> reply;
  std::vector<std::string> lines;
};

// The status defaults to 200; only the 500 and 401 cases pass another.
auto json_of(std::string text, int status = 200) {
  return [text, status](const std::string& id) { return json_reply(with_id(text, id), status); };
}
auto events_of(std::vector<std::string> events) {
  return [events](const std::string& id) {
    std::vector<std::string> filled;
    for (const auto& event : events) filled.push_back(with_id(event, id));
    return Script().send(event_stream(filled));
  };
}
// Sends only the status line and headers, with no body.
auto head_only(int status, std::vector<std::string> headers = {}) {
  return [status, headers](const std::string&) { return Script().send(response_head(status, headers)); };
}

TEST_F(EndToEndTest, EveryRequestGetsExactlyOneResponse) {
  const std::vector<ReplyCase> cases = {
      {"202 without a body", "tools/call", head_only(202, {"Content-Length: 0"}),
       {"{\"jsonrpc\":\"2.0\",\"id\":ID" + kMalformed}},
      {"204", "ping", head_only(204), {"{\"jsonrpc\":\"2.0\",\"id\":ID" + kMalformed}},
      {"empty body", "tools/list", head_only(200, {"Content-Length: 0"}),
       {"{\"jsonrpc\":\"2.0\",\"id\":ID" + kMalformed}},
      {"empty array", "initialize", json_of("[]"), {"{\"jsonrpc\":\"2.0\",\"id\":ID" + kMalformed}},
      {"only a notification", "tools/call", json_of(kProgress),
       {kProgress, "{\"jsonrpc\":\"2.0\",\"id\":ID" + kMalformed}},
      {"only a request", "tools/list", json_of(R"([{"jsonrpc":"2.0","id":ID,"method":"roots/list"}])"),
       {R"({"jsonrpc":"2.0","id":ID,"method":"roots/list"})", "{\"jsonrpc\":\"2.0\",\"id\":ID" + kMalformed}},
      {"not a response, status 500", "tools/call", json_of(R"({"detail":"Internal Server Error"})", 500),
       {R"({"detail":"Internal Server Error"})",
        R"x({"jsonrpc":"2.0","id":ID,"error":{"code":-32603,"message":"MCP connection failed (500)"}})x"}},
      {"not a response, status 401", "ping", json_of(R"({"detail":"no"})", 401),
       {R"({"detail":"no"})",
        R"x({"jsonrpc":"2.0","id":ID,"error":{"code":-32001,"message":"MCP connection failed (401)"}})x"}},
      {"a response to another id", "tools/call", json_of(R"({"jsonrpc":"2.0","id":"other","result":{}})"),
       {R"({"jsonrpc":"2.0","id":"other","result":{}})", "{\"jsonrpc\":\"2.0\",\"id\":ID" + kMalformed}},
      {"a null error", "tools/call", json_of(R"({"jsonrpc":"2.0","id":ID,"error":null})"),
       {R"({"jsonrpc":"2.0","id":ID,"error":null})", "{\"jsonrpc\":\"2.0\",\"id\":ID" + kMalformed}},
      {"text that is not JSON", "tools/call", events_of({sse_event(R"({"jsonrpc":"2.0","id":ID,"result":)")}),
       {R"({"jsonrpc":"2.0","id":ID,"result":)", "{\"jsonrpc\":\"2.0\",\"id\":ID" + kMalformed}},
      {"text dropped by the line-break rule", "tools/call",
       events_of({"data: {\"jsonrpc\":\"2.0\",\"id\":ID,\ndata: \"result\":tru}\n\n"}),
       {"{\"jsonrpc\":\"2.0\",\"id\":ID" + kMalformed}},
      {"event stream ending without a response", "tools/call",
       [](const std::string&) {
         // This reply has no Content-Length, so under HTTP its body ends only when the connection
         // closes.
         return Script().send(response_head(200, {"Content-Type: text/event-stream"}) + sse_event(kProgress));
       },
       {kProgress, "{\"jsonrpc\":\"2.0\",\"id\":ID" + kMalformed}},
      // Answered: nothing more.
      {"a result after progress", "tools/call",
       events_of({sse_event(kProgress), sse_event(R"({"jsonrpc":"2.0","id":ID,"result":{}})")}),
       {kProgress, R"({"jsonrpc":"2.0","id":ID,"result":{}})"}},
      {"an id-less error, filled in", "tools/list", json_of(R"({"jsonrpc":"2.0","error":{"code":1,"message":"m"}})"),
       {R"({"jsonrpc":"2.0","error":{"code":1,"message":"m"},"id":ID})"}},
      {"a result spread over data lines", "initialize",
       events_of({"data: {\"jsonrpc\":\"2.0\",\ndata: \"id\":ID, \"result\":{}}\n\n"}),
       {R"({"jsonrpc":"2.0","id":ID,"result":{}})"}},
  };
  std::vector<std::string> ids;
  // The ids are quoted JSON strings, "r0", "r1" and so on. Because the match at 208 includes the
  // closing quote, "r1" does not match inside "r10".
  for (std::size_t i = 0; i < cases.size(); ++i) ids.push_back("\"r" + std::to_string(i) + "\"");
  ScriptedServer app([&](const std::string& request) {
    const std::string body = request_body(request);
    // The first case whose id appears in the request body supplies the reply.
    for (std::size_t i = 0; i < cases.size(); ++i) {
      if (body.find("\"id\":" + ids[i]) != std::string::npos) {
        return cases[i].reply(ids[i]);
      }
    }
    // A request carrying none of the case ids gets a 500 with an empty body.
    return Script().send(response_head(500, {"Content-Length: 0"}));
  });
  auto bridge = start_bridge(app.port());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].desc);
    bridge->send("{\"jsonrpc\":\"2.0\",\"id\":" + ids[i] + ",\"method\":\"" + cases[i].method + "\"}");
    for (const std::string& line : cases[i].lines) EXPECT_EQ(bridge->read_line(), with_id(line, ids[i]));
    // An empty sync proves no second response, such as an extra Malformed error, follows the
    // expected lines.
    EXPECT_EQ(bridge->sync(), std::vector<std::string>{});  // and nothing more
  }
}

TEST_F(EndToEndTest, ResponseIdsCompareByTheirCanonicalText) {
  // The application's id has the same keys in another order, with spaces. The forwarded line keeps
  // that order without the spaces, and the empty sync shows the two ids were matched, so no
  // Malformed error was added.
  ScriptedServer app(json_reply(R"({"jsonrpc":"2.0","id":{ "b":[1], "a":"x" },"result":{}})"));
  auto bridge = start_bridge(app.port());
  bridge->send(R"({"jsonrpc":"2.0","id":{"a":"x","b":[1]},"method":"tools/call"})");
  EXPECT_EQ(bridge->read_line(), R"({"jsonrpc":"2.0","id":{"b":[1],"a":"x"},"result":{}})");
  EXPECT_EQ(bridge->sync(), std::vector<std::string>{});
}

TEST_F(EndToEndTest, CancelledRequestWithoutResponseGetsNothing) {
  auto release = std::make_shared<Gate>();
  // The gate holds the application's 202 back until the test releases it, which is after the
  // cancellation.
  ScriptedServer app(Script().wait_for(release).send(response_head(202, {"Content-Length: 0"})));
  auto bridge = start_bridge(app.port());
  bridge->send(R"({"jsonrpc":"2.0","id":1,"method":"tools/call"})");
  ASSERT_TRUE(app.wait_for_request(0));
  bridge->send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})");
  // The cancellation makes the bridge close its connection to the application.
  EXPECT_TRUE(app.wait_for_client_close(0));
  release->open();
  // Nothing comes back, not even the Malformed error that a 202 would otherwise draw, because the
  // request was cancelled.
  EXPECT_EQ(bridge->sync(), std::vector<std::string>{});
}

TEST_F(EndToEndTest, ToolCallAnsweredWithAnErrorDoesNotReReadTheTools) {
  // A cached list with one tool, draw; tools/list is first sent while the port is closed, and only
  // some reply is required.
  harness::write_file(cache_path(), R"({"tools":{"tools":[{"name":"draw"}]}})");
  auto down = std::make_unique<ClosedPort>();
  const std::uint16_t port = down->port();
  auto bridge = start_bridge(port);
  bridge->send(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
  ASSERT_TRUE(bridge->read_line());
  // Freeing the port lets the ScriptedServer below listen on the same port the bridge was started
  // with.
  down.reset();
  ScriptedServer app(
      [](const std::string& request) {
        const std::string body = request_body(request);
        // Requests whose id starts with bridge-tools- are the bridge's own reads of the tool list.
        if (body.find("bridge-tools-") != std::string::npos) {
          return json_reply(R"({"jsonrpc":"2.0","id":"bridge-tools-0","result":{"tools":[]}})");
        }
        if (body.find("\"id\":2") != std::string::npos) {
          return json_reply(R"({"jsonrpc":"2.0","id":2,"error":{"code":-32602,"message":"no such tool"}})");
        }
        return json_reply(R"({"jsonrpc":"2.0","id":3,"result":{}})");
      },
      port);
  bridge->send(R"({"jsonrpc":"2.0","id":2,"method":"tools/call"})");
  EXPECT_EQ(bridge->read_line(), R"({"jsonrpc":"2.0","id":2,"error":{"code":-32602,"message":"no such tool"}})");
  EXPECT_EQ(bridge->sync(), std::vector<std::string>{});
  // A single connection means only the tools/call itself reached the application.
  EXPECT_EQ(app.connection_count(), 1u);
  // The next call with a result does re-read them.
  bridge->send(R"({"jsonrpc":"2.0","id":3,"method":"tools/call"})");
  EXPECT_EQ(bridge->read_line(), R"({"jsonrpc":"2.0","id":3,"result":{}})");
  // The re-read list is empty, unlike the cached one, and the client is told so after the result.
  EXPECT_EQ(bridge->read_line(), R"({"jsonrpc":"2.0","method":"notifications/tools/list_changed"})");
}

}  // namespace
}  // namespace bridge::testing
