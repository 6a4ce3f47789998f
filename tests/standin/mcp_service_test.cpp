/*
 * Drives McpService::handle with parsed JSON-RPC messages and checks the replies, parsed back,
 * either member by member or as whole text. FakeContext stands in for the connection of one
 * request: it records notifications, and its wait either returns at once, reports the client gone,
 * or holds a tool call so another thread can cancel it. Each plain send builds a new service from
 * settings_, so settings changed inside a test apply to the next message; tests that need state
 * such as a created canvas keep one service across their calls.
 */
#include "app/mcp_service.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "json/parser.h"
#include "json/writer.h"

namespace bridge::standin {
namespace {

// Records the notifications of a request; waiting returns at once unless the
// test holds it (to cancel a call in progress) or the client is "gone".
class FakeContext final : public RequestContext {
 public:
  // Still records the message when gone is set, but then returns false.
  bool notify(std::string_view message) override {
    std::lock_guard lock(mutex_);
    notifications.emplace_back(message);
    return !gone;
  }
  // Sets waiting_ and wakes wait_until_busy before holding, so the test learns the tool has
  // reached its wait; with hold set the call then blocks for up to duration.
  bool wait(std::chrono::milliseconds duration) override {
    std::unique_lock lock(mutex_);
    waiting_ = true;
    woken_.notify_all();
    if (hold) woken_.wait_for(lock, duration);
    return !gone;
  }
  // Blocks until the request is waiting inside the tool.
  bool wait_until_busy() {
    std::unique_lock lock(mutex_);
    // The predicate also covers a wait that began before this call; the result is false if the
    // tool does not wait within 20 seconds.
    return woken_.wait_for(lock, std::chrono::seconds(20), [&] { return waiting_; });
  }

  std::vector<std::string> notifications;
  // Both flags are set before the request starts and are read under the mutex.
  bool hold = false;
  bool gone = false;

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool waiting_ = false;
};

class McpServiceTest : public ::testing::Test {
 protected:
  // Filters take 0.6 s here, which the progress test's reply reports; the cancellation test raises
  // it to 20 s before building its service.
  McpServiceTest() { settings_.filter_duration = std::chrono::milliseconds(600); }

  // Sends `message` and returns the parsed reply (null without one).
  JsonValue send(McpService& service, std::string_view message, FakeContext& context) {
    const auto parsed = parse_json(message);
    EXPECT_TRUE(parsed.has_value()) << message;
    // A message that gets no reply, such as a notification, a client's response or a cancelled
    // call, maps to JSON null below.
    const auto reply = service.handle(*parsed, context);
    if (!reply) return JsonValue::null();
    auto value = parse_json(*reply);
    EXPECT_TRUE(value.has_value()) << *reply;
    return value ? std::move(*value) : JsonValue::null();
  }
  JsonValue send(std::string_view message) {
    // A fresh service and context per message, so no canvas or other state carries over between
    // these calls.
    McpService service(settings_, log_);
    FakeContext context;
    return send(service, message, context);
  }

  // Follows the member names from value and returns the member found as compact JSON text, strings
  // keeping their quotes, or <missing> at the first absent name.
  static std::string member_text(const JsonValue& value, std::initializer_list<std::string_view> path) {
    const JsonValue* at = &value;
    for (const auto name : path) {
      at = find_member(*at, name);
      if (at == nullptr) return "<missing>";
    }
    return to_json(*at);
  }

  StandinSettings settings_;
  ActivityLog log_{""};
};

TEST_F(McpServiceTest, InitializeEchoesTheClientsProtocolVersion) {
  // Any protocol version the client names comes back unchanged; without params the service answers
  // with its own default version.
  const JsonValue echoed = send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"1999-01-01"}})");
  EXPECT_EQ(member_text(echoed, {"result", "protocolVersion"}), R"("1999-01-01")");
  EXPECT_EQ(member_text(echoed, {"result", "capabilities"}), R"({"tools":{"listChanged":true}})");
  EXPECT_EQ(member_text(echoed, {"result", "serverInfo", "name"}), R"("vantelo-standin")");
  const JsonValue fallback = send(R"({"jsonrpc":"2.0","id":"x","method":"initialize"})");
  EXPECT_EQ(member_text(fallback, {"result", "protocolVersion"}), R"("2025-06-18")");
  EXPECT_EQ(member_text(fallback, {"id"}), R"("x")");
}

TEST_F(McpServiceTest, AnswersEachKindOfMessage) {
  struct Case {
    const char* desc;
    const char* message;
    const char* reply;  // empty: no reply
  };
  // Notifications, a null id and a message with no method get no reply; a non-object gets Invalid
  // Request with a null id, since no id can be read from it.
  const Case cases[] = {
      {"ping", R"({"jsonrpc":"2.0","id":7,"method":"ping"})", R"({"jsonrpc":"2.0","id":7,"result":{}})"},
      {"notification", R"({"jsonrpc":"2.0","method":"notifications/initialized"})", ""},
      {"null id is a notification", R"({"jsonrpc":"2.0","id":null,"method":"ping"})", ""},
      {"client's response", R"({"jsonrpc":"2.0","id":3,"result":{}})", ""},
      {"unknown method", R"({"jsonrpc":"2.0","id":2,"method":"prompts/list"})",
       R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Method not found: prompts/list"}})"},
      {"not an object", "42", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"},
      {"method not a string", R"({"jsonrpc":"2.0","id":4,"method":5})",
       R"({"jsonrpc":"2.0","id":4,"error":{"code":-32600,"message":"Invalid Request"}})"},
      {"unknown tool", R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"nope"}})",
       R"({"jsonrpc":"2.0","id":5,"error":{"code":-32602,"message":"Unknown tool: nope"}})"},
      {"extra tool not switched on",
       R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"flip_canvas"}})",
       R"({"jsonrpc":"2.0","id":5,"error":{"code":-32602,"message":"Unknown tool: flip_canvas"}})"},
      {"tool call without a name", R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{}})",
       R"({"jsonrpc":"2.0","id":6,"error":{"code":-32602,"message":"tools/call needs the tool's name"}})"},
      {"tool failure", R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"export_png"}})",
       R"({"jsonrpc":"2.0","id":8,"result":{"content":[{"type":"text","text":"There is no canvas yet: call create_canvas first."}],"isError":true}})"},
      {"bad arguments",
       R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"create_canvas","arguments":{"width":1.5,"height":2}}})",
       R"({"jsonrpc":"2.0","id":9,"result":{"content":[{"type":"text","text":"width and height must be whole numbers from 1 to 1024."}],"isError":true}})"},
  };
  for (const auto& c : cases) {
    const JsonValue reply = send(c.message);
    EXPECT_EQ(reply.is_null() ? "" : to_json(reply), c.reply) << c.desc;
  }
}

TEST_F(McpServiceTest, PagesTheToolListWithCursors) {
  struct Case {
    const char* desc;
    std::size_t page_size;
    bool extra_tool;
    std::vector<std::vector<std::string>> pages;
  };
  // A page_size of 0 puts every tool on one page; the extra tool makes five, split three and two.
  const Case cases[] = {
      {"one page", 0, false, {{"create_canvas", "draw_shape", "apply_filter", "export_png"}}},
      {"pages of two", 2, false, {{"create_canvas", "draw_shape"}, {"apply_filter", "export_png"}}},
      {"pages of three with the extra tool",
       3,
       true,
       {{"create_canvas", "draw_shape", "apply_filter"}, {"export_png", "flip_canvas"}}},
  };
  for (const auto& c : cases) {
    settings_.page_size = c.page_size;
    settings_.extra_tool = c.extra_tool;
    std::vector<std::vector<std::string>> pages;
    // The first request sends a null cursor; after that the reply's nextCursor is passed back
    // exactly as its JSON text.
    std::string cursor = "null";
    // The cap of ten pages stops a cursor chain that never ends from looping forever.
    while (pages.size() < 10) {
      const JsonValue reply =
          send(R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"cursor":)" + cursor + "}}");
      const JsonValue* result = find_member(reply, "result");
      ASSERT_NE(result, nullptr) << c.desc << ": " << to_json(reply);
      pages.emplace_back();
      for (const JsonValue& tool : find_member(*result, "tools")->items()) {
        pages.back().push_back(find_member(tool, "name")->text());
      }
      const JsonValue* next = find_member(*result, "nextCursor");
      // A reply without nextCursor is the last page.
      if (next == nullptr) break;
      cursor = to_json(*next);
    }
    EXPECT_EQ(pages, c.pages) << c.desc;
  }
  settings_.page_size = 2;
  settings_.extra_tool = false;
  // Each of these cursor values, strings as well as a bare number and an object, is refused with
  // the -32602 Invalid cursor error.
  for (const char* cursor : {R"("4")", R"("x")", R"("")", R"("-1")", "2", "{}"}) {
    const JsonValue reply =
        send(std::string(R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"cursor":)") + cursor + "}}");
    EXPECT_EQ(member_text(reply, {"error"}), R"({"code":-32602,"message":"Invalid cursor"})") << cursor;
  }
}

TEST_F(McpServiceTest, SlowFilterReportsProgressWithTheClientsToken) {
  McpService service(settings_, log_);
  FakeContext context;
  // The canvas created here is canvas-1 on this service, and the filter below works on it.
  send(service, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"create_canvas","arguments":{"width":4,"height":3}}})",
       context);
  const JsonValue reply = send(service,
                               R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"apply_filter",)"
                               R"("arguments":{"filter":"sepia"},"_meta":{"progressToken":17}}})",
                               context);
  // The client's progressToken 17 is copied into each notification, and the last of the three
  // reports progress 3 of 3.
  EXPECT_EQ(member_text(reply, {"result", "content"}),
            R"([{"type":"text","text":"Applied sepia to canvas-1 in 0.6 s."}])");
  ASSERT_EQ(context.notifications.size(), 3u);
  EXPECT_EQ(context.notifications[2],
            R"({"jsonrpc":"2.0","method":"notifications/progress","params":{"progressToken":17,"progress":3,"total":3,"message":"sepia: 100%"}})");

  // Without a progressToken the same filter sends no notifications.
  FakeContext quiet;
  send(service, R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"apply_filter","arguments":{"filter":"blur"}}})",
       quiet);
  EXPECT_TRUE(quiet.notifications.empty());
}

TEST_F(McpServiceTest, CallEndsWithoutReplyWhenTheClientGoesOrCancels) {
  // Long enough that the held call can only end early through the cancellation.
  settings_.filter_duration = std::chrono::seconds(20);
  McpService service(settings_, log_);
  FakeContext setup;
  send(service, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"create_canvas","arguments":{"width":4,"height":3}}})",
       setup);
  const std::string filter_call =
      R"({"jsonrpc":"2.0","id":{"b":1,"a":2},"method":"tools/call","params":{"name":"apply_filter","arguments":{"filter":"invert"}}})";

  FakeContext gone;
  gone.gone = true;
  // With gone set, both notify and wait return false, and the call ends with no reply.
  EXPECT_TRUE(send(service, filter_call, gone).is_null());

  FakeContext held;
  held.hold = true;
  // The held call runs on another thread, since handle blocks inside the tool's wait until the
  // cancellation arrives.
  auto call = std::async(std::launch::async, [&] { return send(service, filter_call, held); });
  // Sending the cancellation before the call reaches its wait could race the call's start, so this
  // waits until it is inside the tool.
  ASSERT_TRUE(held.wait_until_busy());
  FakeContext other;
  // The id's members in another order name the same request.
  EXPECT_TRUE(send(service, R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":{"a":2,"b":1}}})",
                   other)
                  .is_null());
  // Ten seconds is well under the 20 s filter, so a ready future means the cancellation ended the
  // call.
  ASSERT_EQ(call.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(call.get().is_null());
}

}  // namespace
}  // namespace bridge::standin
