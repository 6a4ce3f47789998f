// The bridge's bounds, through the real binary: requests worked on at once,
// the largest message in either direction, a client that stops reading, the
// end of input in the middle of a long line, and reply lengths announced
// far beyond what arrives.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/bridge_fixture.h"
#include "json/parser.h"
#include "json/writer.h"
#include "core/worker_threads.h"
#include "support/process_stats.h"

namespace bridge::testing {
namespace {

std::string request(const std::string& id, const std::string& method = "tools/call") {
  return R"({"jsonrpc":"2.0","id":")" + id + R"(","method":")" + method + "\"}";
}
std::string result_for(const std::string& id, const std::string& result = "{}") {
  return R"({"jsonrpc":"2.0","id":")" + id + R"(","result":)" + result + "}";
}
std::string error_for(const std::string& id, const std::string& message) {
  return R"({"jsonrpc":"2.0","id":")" + id + R"(","error":{"code":-32603,"message":")" + message + "\"}}";
}

// The string id of a request as the application received it ("" if none).
std::string id_of(const std::string& request_bytes) {
  const auto body = parse_json(request_body(request_bytes));
  const JsonValue* id = body ? find_member(*body, "id") : nullptr;
  return id != nullptr && id->is_string() ? id->text() : std::string();
}

const std::string kBusy = "MCP bridge is busy with too many requests. Try again in a moment.";
const std::string kTooLarge = "The app's reply is too large for MCP (over 1 MiB).";

TEST_F(EndToEndTest, RequestsBeyondTheLimitAreAnsweredAsBusyAtOnce) {
  auto release = std::make_shared<Gate>();
  ScriptedServer app([&](const std::string& bytes) {
    const std::string id = id_of(bytes);
    if (id.empty()) return json_reply("", 202);  // a notification
    return Script().wait_for(release).send(json_response(result_for(id)));
  });
  auto environment = environment_for(app.port());
  environment["VANTELO_MCP_MAX_IN_FLIGHT"] = "2";
  BridgeProcess bridge(environment);
  bridge.send(request("a"));
  bridge.send(request("b"));
  // Both held, in whichever order they were accepted.
  ASSERT_TRUE(app.wait_for_request(0));
  ASSERT_TRUE(app.wait_for_request(1));
  bridge.send(request("c"));
  EXPECT_EQ(bridge.read_line(), error_for("c", kBusy));
  // Notifications and cancellations are never refused.
  bridge.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  ASSERT_TRUE(app.wait_for_request(2));
  bridge.send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"b"}})");
  EXPECT_TRUE(app.wait_for_client_close(id_of(app.received(0)) == "b" ? 0 : 1));
  release->open();
  EXPECT_EQ(bridge.read_line(), result_for("a"));
  // Slots come back as requests end.
  bridge.send(request("d"));
  EXPECT_EQ(bridge.read_line(), result_for("d"));
  EXPECT_EQ(bridge.sync(), std::vector<std::string>{});
}

TEST_F(EndToEndTest, MessagesOverTheSizeLimitAreRefusedWithoutBeingHeld) {
  const std::string mib(1 << 20, 'x');
  struct Case {
    const char* id;
    Script reply;
  } cases[] = {
      {"announced", Script().send(response_head(200, {"Content-Type: application/json", "Content-Length: 2097152"}))
                        .then_stay_silent()},
      {"json-until-close", Script().send(response_head(200, {"Content-Type: application/json"}) + "\"" + mib + mib)
                               .then_stay_silent()},
      {"big-chunk", Script().send(response_head(200, {"Transfer-Encoding: chunked"}) + "200000\r\n").then_stay_silent()},
      {"chunks-without-end",
       Script().send(response_head(200, {"Transfer-Encoding: chunked"}) + chunked(mib + mib, 65536).substr(0, 2200000))
           .then_stay_silent()},
      {"endless-event", Script().send(response_head(200, {"Content-Type: text/event-stream"}) + "data: " + mib + mib)
                            .then_stay_silent()},
      {"event-of-many-lines",
       Script().send(response_head(200, {"Content-Type: text/event-stream"}) + [&] {
         std::string lines;
         for (int i = 0; i < 40; ++i) lines += "data: " + std::string(60000, 'd') + "\n";
         return lines;
       }()).then_stay_silent()},
      {"endless-header", Script().send("HTTP/1.1 200 OK\r\nX-Pad: " + mib + mib).then_stay_silent()},
  };
  // A reply of exactly the limit passes.
  const std::string fits = result_for("fits", "\"" + std::string((1 << 20) - 41, 'f') + "\"");
  ASSERT_EQ(fits.size(), std::size_t{1} << 20);
  ScriptedServer app([&](const std::string& bytes) {
    const std::string id = id_of(bytes);
    for (const auto& c : cases) {
      if (id == c.id) return c.reply;
    }
    return json_reply(id == "fits" ? fits : result_for(id));
  });
  auto environment = environment_for(app.port());
  environment["VANTELO_MCP_MAX_MESSAGE_MIB"] = "1";
  BridgeProcess bridge(environment);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].id);
    bridge.send(request(cases[i].id));
    EXPECT_EQ(bridge.read_line(), error_for(cases[i].id, kTooLarge));
    // The exchange was ended: the application sees its connection closed.
    EXPECT_TRUE(app.wait_for_client_close(2 * i));
    bridge.send(request("after-" + std::string(cases[i].id), "ping"));
    EXPECT_EQ(bridge.read_line(), result_for("after-" + std::string(cases[i].id)));
  }
  bridge.send(request("fits"));
  EXPECT_EQ(bridge.read_line(), fits);
}

TEST_F(EndToEndTest, ClientLinesOverTheSizeLimitAreSkippedAsParseErrors) {
  ScriptedServer app([](const std::string& bytes) { return json_reply(result_for(id_of(bytes))); });
  auto environment = environment_for(app.port());
  environment["VANTELO_MCP_MAX_MESSAGE_MIB"] = "1";
  BridgeProcess bridge(environment);
  // A request of exactly 1 MiB is carried; one byte more is refused.
  std::string padded = R"({"jsonrpc":"2.0","id":"fits","method":"ping","params":{"pad":""}})";
  padded.insert(padded.size() - 3, (std::size_t{1} << 20) - padded.size(), 'p');
  ASSERT_EQ(padded.size(), std::size_t{1} << 20);
  bridge.send(padded);
  EXPECT_EQ(bridge.read_line(), result_for("fits"));
  std::string over = padded;
  over.insert(over.size() - 3, "p");
  over.replace(over.find("fits"), 4, "over");
  bridge.send_raw(over.substr(0, 300000));
  bridge.send_raw(over.substr(300000) + "\n");
  EXPECT_EQ(bridge.read_line(), kParseErrorReply);
  bridge.send(request("next", "ping"));
  EXPECT_EQ(bridge.read_line(), result_for("next"));
  EXPECT_EQ(app.connection_count(), 2u);
}

TEST_F(EndToEndTest, AClientThatStopsReadingLosesNothingAndHoldsTheBridgeBounded) {
  // Replies of 2 KiB fill the output pipe after a few dozen; the client
  // sends 500 requests without reading, then reads everything.
  constexpr int kRequests = 500;
  constexpr int kLimit = 64;
  ScriptedServer app([](const std::string& bytes) {
    const std::string id = id_of(bytes);
    return json_reply(result_for(id, "\"" + std::string(2048, 'r') + "\""));
  });
  auto environment = environment_for(app.port());
  environment["VANTELO_MCP_MAX_IN_FLIGHT"] = std::to_string(kLimit);
  BridgeProcess bridge(environment);
  std::thread client([&] {
    for (int i = 0; i < kRequests; ++i) {
      if (!bridge.send(request(std::to_string(i)))) return;
    }
  });
  // On an early failure: stop reading for good, which frees the bridge and
  // with it the client.
  struct JoinClient {
    std::thread& client;
    BridgeProcess& bridge;
    ~JoinClient() {
      if (!client.joinable()) return;
      bridge.close_output();
      client.join();
    }
  } join_client{client, bridge};
  // Every slot is taken by a request whose reply waits for the client.
  ASSERT_TRUE(app.wait_for_request(kLimit - 1));
  if (const auto threads = thread_count(bridge.pid())) {
    std::printf("[figures] %zu threads, %zu descriptors with the output blocked\n", *threads,
                open_descriptor_count(bridge.pid()).value_or(0));
    // The requests' workers, the idle ones kept for reuse, the main thread.
    EXPECT_LE(*threads, static_cast<std::size_t>(kLimit) + WorkerThreads::kMaxWaiting + 4);
  }
  std::set<std::string> answered;
  int busy = 0;
  for (int i = 0; i < kRequests; ++i) {
    const auto line = bridge.read_line();
    ASSERT_TRUE(line) << "after " << i << " replies";
    const auto reply = parse_json(*line);
    ASSERT_TRUE(reply) << line->substr(0, 200);
    const JsonValue* id = find_member(*reply, "id");
    ASSERT_TRUE(id != nullptr && id->is_string());
    EXPECT_TRUE(answered.insert(id->text()).second) << "two replies for " << id->text();
    if (*line == error_for(id->text(), kBusy)) ++busy;
  }
  client.join();
  EXPECT_EQ(answered.size(), static_cast<std::size_t>(kRequests));
  EXPECT_EQ(bridge.sync(), std::vector<std::string>{});
  std::printf("[figures] %d of %d answered as busy\n", busy, kRequests);
}

TEST_F(EndToEndTest, EndOfInputFinishesTheLineBeingWritten) {
  const std::string big = result_for("big", "\"" + std::string(4 << 20, 'b') + "\"");
  ScriptedServer app(json_reply(big));
  BridgeProcess bridge(environment_for(app.port()));
  bridge.send(request("big"));
  // Part of the line is out: its writer is blocked on the full pipe.
  ASSERT_TRUE(bridge.wait_for_output());
  bridge.close_input();
  EXPECT_EQ(bridge.read_line(), big);
  EXPECT_EQ(bridge.wait_exit(), 0);
}

// Linux only (prlimit on another process); not under the sanitizers, whose
// shadow memory does not fit an address-space limit.
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST_F(EndToEndTest, AnnouncedLengthsReserveOnlyWhatArrives) {
  // Eight replies announce a gigabyte each and send one byte, under a limit
  // on the bridge's address space far below eight gigabytes.
  auto release = std::make_shared<Gate>();
  ScriptedServer app([&](const std::string& bytes) {
    const std::string id = id_of(bytes);
    if (id == "ping") return json_reply(result_for(id));
    return Script()
        .send(response_head(200, {"Content-Type: application/json", "Content-Length: 1000000000"}) + "{")
        .wait_for(release);
  });
  auto environment = environment_for(app.port());
  environment["VANTELO_MCP_MAX_MESSAGE_MIB"] = "2000";
  BridgeProcess bridge(environment);
  const rlimit limit{std::size_t{2} << 30, std::size_t{2} << 30};
  ASSERT_EQ(::prlimit(bridge.pid(), RLIMIT_AS, &limit, nullptr), 0);
  for (int i = 0; i < 8; ++i) bridge.send(request("big" + std::to_string(i)));
  ASSERT_TRUE(app.wait_for_request(7));
  bridge.send(request("ping", "ping"));
  EXPECT_EQ(bridge.read_line(), result_for("ping"));
  release->open();
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(bridge.read_line());
}
#endif

}  // namespace
}  // namespace bridge::testing
