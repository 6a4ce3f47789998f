// Each method's path through the real bridge, with the application up
// (a scripted application), down (nothing listening), with and without a
// cache, and the tool-list refresh after a cache-served list.
#include <gtest/gtest.h>

#include "e2e/bridge_fixture.h"
#include "json/parser.h"
#include "json/writer.h"

namespace bridge::testing {
namespace {

// One tool list used three ways: as the application's reply, as the reply the client must see, and
// as cached content.
constexpr const char* kToolsResult = R"({"tools":[{"name":"draw","inputSchema":{"type":"object"}}]})";

// Searches only the body, so header text such as the token can never match.
bool body_has(const std::string& request, std::string_view text) {
  return request_body(request).find(text) != std::string::npos;
}

TEST_F(EndToEndTest, ApplicationDownWithoutCacheAnswersLocally) {
  // Nothing listens, and the fixture's launch timeout of 0 makes "not responding" come at once.
  ClosedPort down;
  auto bridge = start_bridge(down.port());
  struct Case {
    const char* request;
    const char* reply;
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"1999-01-01"}})",
       R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"1999-01-01","capabilities":{"tools":{"listChanged":true}},"serverInfo":{"name":"zeveziraze-vareze","title":"Vantelo VIP Canvas","version":"4.4.8"}}})"},
      {R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"protocolVersion":5}})",
       R"({"jsonrpc":"2.0","id":2,"result":{"protocolVersion":"2025-06-18","capabilities":{"tools":{"listChanged":true}},"serverInfo":{"name":"zeveziraze-vareze","title":"Vantelo VIP Canvas","version":"4.4.8"}}})"},
      {R"({"jsonrpc":"2.0","id":3,"method":"ping"})", R"({"jsonrpc":"2.0","id":3,"result":{}})"},
      {R"({"jsonrpc":"2.0","id":4,"method":"prompts/list"})", R"({"jsonrpc":"2.0","id":4,"result":{"prompts":[]}})"},
      {R"({"jsonrpc":"2.0","id":5,"method":"resources/list"})", R"({"jsonrpc":"2.0","id":5,"result":{"resources":[]}})"},
      {R"({"jsonrpc":"2.0","id":6,"method":"resources/templates/list"})",
       R"({"jsonrpc":"2.0","id":6,"result":{"resourceTemplates":[]}})"},
      {R"({"jsonrpc":"2.0","id":7,"method":"completion/complete"})",
       R"({"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"Method not found: completion/complete"}})"},
      {R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"draw"}})",
       R"({"jsonrpc":"2.0","id":8,"error":{"code":-32603,"message":"Vantelo VIP is not responding. Open Vantelo VIP, make sure you're signed in and MCP is turned on in Settings, then try again."}})"},
      {R"({"jsonrpc":"2.0","id":9,"method":"tools/list"})",
       R"({"jsonrpc":"2.0","id":9,"error":{"code":-32603,"message":"Vantelo VIP is not responding. Open Vantelo VIP, make sure you're signed in and MCP is turned on in Settings, then try again."}})"},
  };
  // One bridge serves all cases in order, each reply read before the next request is sent.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    bridge->send(c.request);
    EXPECT_EQ(bridge->read_line(), c.reply);
  }
}

TEST_F(EndToEndTest, ApplicationUpAnswersAreCachedAndServedWhenItIsDown) {
  {
    ScriptedServer app([](const std::string& request) {
      if (body_has(request, "initialize")) {
        return json_reply(R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-06-18","serverInfo":{"name":"app"}}})");
      }
      // Anything but initialize gets an event-stream reply, so the bridge must cache a result that
      // came as an event too.
      return event_stream_reply({std::string(R"({"jsonrpc":"2.0","id":2,"result":)") + kToolsResult + "}"});
    });
    auto bridge = start_bridge(app.port());
    bridge->send(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
    EXPECT_EQ(bridge->read_line(),
              R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-06-18","serverInfo":{"name":"app"}}})");
    bridge->send(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
    EXPECT_EQ(bridge->read_line(), std::string(R"({"jsonrpc":"2.0","id":2,"result":)") + kToolsResult + "}");
    // The request reaches the application byte for byte, line feed included.
    EXPECT_EQ(request_body(*app.wait_for_request(1)), "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/list\"}\n");
  }
  // The cache holds only the result members under "initialize" and "tools", without jsonrpc or id.
  EXPECT_EQ(harness::read_file(cache_path()),
            std::string(R"({"initialize":{"protocolVersion":"2025-06-18","serverInfo":{"name":"app"}},"tools":)") +
                kToolsResult + "}");

  ClosedPort down;
  // A second bridge on a dead port answers from that cache, putting the client's new ids into the
  // stored results.
  auto bridge = start_bridge(down.port());
  bridge->send(R"({"jsonrpc":"2.0","id":"a","method":"initialize"})");
  EXPECT_EQ(bridge->read_line(),
            R"({"jsonrpc":"2.0","id":"a","result":{"protocolVersion":"2025-06-18","serverInfo":{"name":"app"}}})");
  // Empty params still count as the first page.
  bridge->send(R"({"jsonrpc":"2.0","id":"b","method":"tools/list","params":{}})");
  EXPECT_EQ(bridge->read_line(), std::string(R"({"jsonrpc":"2.0","id":"b","result":)") + kToolsResult + "}");
  // A later page is never answered from the cache: it needs the application.
  bridge->send(R"({"jsonrpc":"2.0","id":"c","method":"tools/list","params":{"cursor":""}})");
  const auto later = bridge->read_line();
  ASSERT_TRUE(later);
  EXPECT_NE(later->find("not responding"), std::string::npos) << *later;
}

TEST_F(EndToEndTest, PagedAndNullResultsAreNotCached) {
  ScriptedServer app([](const std::string& request) {
    // A null result is passed on to the client but not cached.
    if (body_has(request, "initialize")) return json_reply(R"({"jsonrpc":"2.0","id":1,"result":null})");
    // A result carrying nextCursor is only a first page, so it is not cached either.
    return json_reply(R"({"jsonrpc":"2.0","id":2,"result":{"tools":[],"nextCursor":"p2"}})");
  });
  auto bridge = start_bridge(app.port());
  bridge->send(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
  EXPECT_EQ(bridge->read_line(), R"({"jsonrpc":"2.0","id":1,"result":null})");
  bridge->send(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
  EXPECT_EQ(bridge->read_line(), R"({"jsonrpc":"2.0","id":2,"result":{"tools":[],"nextCursor":"p2"}})");
  // The cache reads as empty text: neither answer was stored.
  EXPECT_EQ(harness::read_file(cache_path()), "");
}

TEST_F(EndToEndTest, ProgressLinesReachTheClientWhileTheToolRuns) {
  auto first_seen = std::make_shared<Gate>();
  const std::string progress = R"({"jsonrpc":"2.0","method":"notifications/progress","params":{"progressToken":"t","progress":1}})";
  const std::string result = R"({"jsonrpc":"2.0","id":7,"result":{"content":[{"type":"text","text":"done"}]}})";
  // The script sends the head and the progress event, then blocks on the gate before sending the
  // result.
  ScriptedServer app(Script()
                         .send(response_head(200, {"Content-Type: text/event-stream"}))
                         .send(sse_event(progress))
                         .wait_for(first_seen)
                         .send(sse_event(result))
                         .then_close());
  auto bridge = start_bridge(app.port());
  bridge->send(R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"blur"}})");
  // Reading the progress line while the result is still held proves the bridge forwards each event
  // as it comes instead of waiting for the whole reply.
  EXPECT_EQ(bridge->read_line(), progress);  // the application still holds the result back
  first_seen->open();
  EXPECT_EQ(bridge->read_line(), result);
}

TEST_F(EndToEndTest, ErrorRepliesWithoutIdGetTheRequestId) {
  ScriptedServer app([](const std::string& request) {
    // An error without an id gets the request's id added after its other members.
    if (body_has(request, "\"a\"")) return json_reply(R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"bad"}})");
    // A batch reply: the null id is replaced in place by the request's id, the id 9 is kept, and
    // each element becomes its own line.
    return json_reply(R"([{"jsonrpc":"2.0","id":null,"error":{"code":1,"message":"x"}},{"jsonrpc":"2.0","id":9,"error":{"code":2,"message":"y"}}])");
  });
  auto bridge = start_bridge(app.port());
  bridge->send(R"({"jsonrpc":"2.0","id":"a","method":"tools/call"})");
  EXPECT_EQ(bridge->read_line(), R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"bad"},"id":"a"})");
  bridge->send(R"({"jsonrpc":"2.0","id":{"k":1},"method":"tools/call"})");
  EXPECT_EQ(bridge->read_line(), R"({"jsonrpc":"2.0","id":{"k":1},"error":{"code":1,"message":"x"}})");
  EXPECT_EQ(bridge->read_line(), R"({"jsonrpc":"2.0","id":9,"error":{"code":2,"message":"y"}})");
}

TEST_F(EndToEndTest, HttpFailuresBecomeLocalizedErrors) {
  ScriptedServer app([](const std::string& request) {
    // The status decides the code: 401 gives -32001, other failures give -32603.
    if (body_has(request, "\"401\"")) return Script().send(response_head(401, {"Content-Length: 0"}));
    if (body_has(request, "\"500\"")) return Script().send(response_head(500, {"Content-Length: 0"}));
    // Content-Length promises 10 bytes but only 5 follow before the close. That message stays in
    // English, unlike the localized HTTP messages.
    return Script().send(response_head(200, {"Content-Length: 10"}) + "{\"jso");
  });
  auto environment = environment_for(app.port());
  environment["LANG"] = "zh_TW.UTF-8";
  BridgeProcess bridge(environment);
  bridge.send(R"({"jsonrpc":"2.0","id":"401","method":"ping"})");
  EXPECT_EQ(bridge.read_line(), R"({"jsonrpc":"2.0","id":"401","error":{"code":-32001,"message":"MCP 連線失敗（401）"}})");
  bridge.send(R"({"jsonrpc":"2.0","id":"500","method":"ping"})");
  EXPECT_EQ(bridge.read_line(), R"({"jsonrpc":"2.0","id":"500","error":{"code":-32603,"message":"MCP 連線失敗（500）"}})");
  bridge.send(R"({"jsonrpc":"2.0","id":"cut","method":"ping"})");
  EXPECT_EQ(bridge.read_line(), R"({"jsonrpc":"2.0","id":"cut","error":{"code":-32603,"message":"The app closed the connection"}})");
}

TEST_F(EndToEndTest, CancelledToolListWritesNothing) {
  // The application reads the request and never answers.
  ScriptedServer app(Script().then_stay_silent());
  auto bridge = start_bridge(app.port());
  bridge->send(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
  // Waiting for the request ensures the cancellation comes after the request was forwarded.
  ASSERT_TRUE(app.wait_for_request(0));
  bridge->send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})");
  // Cancelling makes the bridge close that connection to the application.
  EXPECT_TRUE(app.wait_for_client_close(0));
  // Nothing arrives for the cancelled request; the next request is served.
  bridge->send(R"({"jsonrpc":"2.0","id":2,"method":"completion/complete"})");
  ASSERT_TRUE(app.wait_for_request(1));
  bridge->send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":2}})");
  EXPECT_TRUE(app.wait_for_client_close(1));
  // Neither cancelled request writes anything to the client.
  EXPECT_EQ(bridge->sync(), std::vector<std::string>{});
}

TEST_F(EndToEndTest, CancellationReachesOnlyTheLaterOfTwoRequestsWithTheSameId) {
  auto release_first = std::make_shared<Gate>();
  ScriptedServer app([&](const std::string& request) {
    if (body_has(request, "\"first\"")) {
      // The first request's answer waits on the gate, so both requests are pending at the same
      // time.
      return Script().wait_for(release_first).send(json_response(R"({"jsonrpc":"2.0","id":{"a":1,"b":2},"result":"first"})"));
    }
    return Script().then_stay_silent();
  });
  auto bridge = start_bridge(app.port());
  bridge->send(R"({"jsonrpc":"2.0","id":{"a":1,"b":2},"method":"tools/call","params":{"name":"first"}})");
  ASSERT_TRUE(app.wait_for_request(0));
  bridge->send(R"({"jsonrpc":"2.0","id":{"a":1,"b":2},"method":"tools/call","params":{"name":"second"}})");
  ASSERT_TRUE(app.wait_for_request(1));
  // Same id written with its members in another order.
  bridge->send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":{"b":2,"a":1}}})");
  // Only the second connection, the later request with that id, is closed.
  EXPECT_TRUE(app.wait_for_client_close(1));
  release_first->open();
  // The earlier request with the same id still gets its answer.
  EXPECT_EQ(bridge->read_line(), R"({"jsonrpc":"2.0","id":{"a":1,"b":2},"result":"first"})");
}

TEST_F(EndToEndTest, CacheServedListIsRefreshedOnceAfterTheNextToolCall) {
  harness::write_file(cache_path(), std::string(R"({"tools":)") + kToolsResult + "}");
  const std::string new_tools = R"({"tools":[{"name":"blur"},{"inputSchema":{"type":"object"},"name":"draw"}]})";
  auto down = std::make_unique<ClosedPort>();
  // The port is kept so the application can come up on the same one after the closed port is
  // released.
  const std::uint16_t port = down->port();
  auto bridge = start_bridge(port);
  bridge->send(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
  EXPECT_EQ(bridge->read_line(), std::string(R"({"jsonrpc":"2.0","id":1,"result":)") + kToolsResult + "}");

  // The application comes up with one more tool.
  down.reset();
  ScriptedServer app(
      [&](const std::string& request) {
        // The bridge's own refresh request carries an id starting with "bridge-tools-".
        if (body_has(request, "bridge-tools-")) {
          return json_reply(R"({"jsonrpc":"2.0","id":"bridge-tools-0","result":)" + new_tools + "}");
        }
        const char* id = body_has(request, R"("id":3)") ? "3" : "2";
        return json_reply(std::string(R"({"jsonrpc":"2.0","id":)") + id + R"(,"result":{"content":[]}})");
      },
      port);
  bridge->send(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"draw"}})");
  EXPECT_EQ(bridge->read_line(), R"({"jsonrpc":"2.0","id":2,"result":{"content":[]}})");
  // The refreshed list differs from the cached one, so the call's reply is followed by the
  // list-changed notification.
  EXPECT_EQ(bridge->read_line(), R"({"jsonrpc":"2.0","method":"notifications/tools/list_changed"})");
  // The refresh is the second connection, sent after the tool call.
  EXPECT_EQ(request_body(*app.wait_for_request(1)), R"({"jsonrpc":"2.0","id":"bridge-tools-0","method":"tools/list"})");
  // The cache is replaced with the list as the application sent it.
  EXPECT_EQ(harness::read_file(cache_path()), R"({"tools":)" + new_tools + "}");

  // A second tool call triggers no re-read.
  bridge->send(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"draw"}})");
  EXPECT_EQ(bridge->read_line(), R"({"jsonrpc":"2.0","id":3,"result":{"content":[]}})");
  EXPECT_EQ(bridge->sync(), std::vector<std::string>{});
  // Three connections: the first call, the one refresh and the second call.
  EXPECT_EQ(app.connection_count(), 3u);
}

TEST_F(EndToEndTest, UnchangedToolsAreNotAnnounced) {
  // Member order inside a tool does not count as a change.
  harness::write_file(cache_path(), R"({"tools":{"tools":[{"name":"draw","title":"Draw"}]}})");
  auto down = std::make_unique<ClosedPort>();
  const std::uint16_t port = down->port();
  auto bridge = start_bridge(port);
  bridge->send(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
  ASSERT_TRUE(bridge->read_line());
  down.reset();
  ScriptedServer app(
      [&](const std::string& request) {
        if (body_has(request, "bridge-tools-")) {
          return json_reply(R"({"jsonrpc":"2.0","id":"bridge-tools-0","result":{"tools":[{"title":"Draw","name":"draw"}]}})");
        }
        return json_reply(R"({"jsonrpc":"2.0","id":2,"result":{}})");
      },
      port);
  bridge->send(R"({"jsonrpc":"2.0","id":2,"method":"tools/call"})");
  EXPECT_EQ(bridge->read_line(), R"({"jsonrpc":"2.0","id":2,"result":{}})");
  // The refresh did reach the application.
  ASSERT_TRUE(app.wait_for_request(1));
  // The lists are equal apart from member order, so no notification is written.
  EXPECT_EQ(bridge->sync(), std::vector<std::string>{});
}

}  // namespace
}  // namespace bridge::testing
