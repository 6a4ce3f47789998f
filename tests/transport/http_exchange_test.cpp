#include "transport/http_exchange.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/exchange_text.h"
#include "support/loopback_ports.h"
#include "support/process_stats.h"
#include "harness/recording_sink.h"
#include "support/scripted_server.h"

namespace bridge {
namespace {

using testing::ClosedPort;
using testing::describe;
using testing::event_stream_reply;
using testing::Gate;
using testing::json_reply;
using testing::NeverAcceptingListener;
using harness::RecordingSink;
using testing::response_head;
using testing::Script;
using testing::ScriptedServer;
using testing::sse_event;

using std::chrono::milliseconds;
using std::chrono::seconds;

// Ends in a newline, so kPing.size(), and with it the expected Content-Length, counts that byte.
const std::string kPing = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n";
const std::string kPong = R"({"jsonrpc":"2.0","id":1,"result":{}})";
// build_request_head must put exactly this value in the Authorization line for the config that
// config_for_port builds.
const std::string kToken = "Bearer " + std::string(64, 'a');

// The seven header lines in their required order, then the empty line; length goes into
// Content-Length, for example 0 for an empty body.
std::string expected_head(std::uint16_t port, std::size_t length) {
  return "POST /mcp HTTP/1.1\r\n"
         "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"
         "Connection: close\r\n"
         "Content-Type: application/json\r\n"
         "Accept: application/json, text/event-stream\r\n"
         "Authorization: " + kToken + "\r\n"
         "Content-Length: " + std::to_string(length) + "\r\n"
         "\r\n";
}

// post_to_app on a thread of its own, for tests that act while it runs.
struct RunningExchange {
  // The lambda copies config, body, handle and read_timeout and captures this for sink, so the
  // object must not move while the call runs. sink is declared before outcome, so it exists before
  // the task starts and, since a std::async future blocks in its destructor, outlives the task.
  RunningExchange(const BridgeConfig& config, std::string body, std::shared_ptr<CancelHandle> handle,
                  std::optional<milliseconds> read_timeout = std::nullopt)
      : outcome(std::async(std::launch::async, [=, this] {
          return describe(post_to_app(config, body, handle, read_timeout, sink));
        })) {}

  // Waits at most kWaitLimit, so a hung exchange shows as "not finished" instead of blocking the
  // test; get works once, so result may be called only once.
  std::string result() {
    if (outcome.wait_for(testing::kWaitLimit) != std::future_status::ready) return "not finished";
    return outcome.get();
  }

  harness::RecordingSink sink;
  std::future<std::string> outcome;
};

// The sockets this process has open above standard error.
std::vector<int> open_sockets() {
  // A process whose sockets cannot be listed yields an empty vector.
  std::vector<int> sockets = testing::open_sockets(::getpid()).value_or(std::vector<int>{});
  std::erase_if(sockets, [](int fd) { return fd <= 2; });
  return sockets;
}

TEST(BuildRequestHeadTest, SevenLinesThenAnEmptyLine) {
  BridgeConfig config = testing::config_for_port(8765);
  EXPECT_EQ(build_request_head(config, 42), expected_head(8765, 42));
}

TEST(PostToAppTest, SendsTheHeadAndTheBodyExactly) {
  ScriptedServer server(json_reply(kPong));
  harness::RecordingSink sink;
  const ExchangeResult result = post_to_app(server.config(), kPing, nullptr, std::nullopt, sink);
  EXPECT_EQ(describe(result), "completed 200");
  EXPECT_EQ(sink.messages(), std::vector<std::string>({kPong}));
  // The server records head and body as one byte string, so this compares both byte for byte.
  EXPECT_EQ(server.wait_for_request(0), expected_head(server.port(), kPing.size()) + kPing);
  // The exchange closes its side once the reply is read, which the server sees as the end of the
  // stream.
  EXPECT_TRUE(server.wait_for_client_close(0));
}

TEST(PostToAppTest, LocalhostEndpointStillGoesTo127001) {
  ScriptedServer server(json_reply(kPong));
  BridgeConfig config = server.config();
  // Only the host name changes; the port stays the server's, so a completed 200 already shows the
  // connection reached 127.0.0.1.
  config.endpoint_host = "localhost";
  harness::RecordingSink sink;
  EXPECT_EQ(describe(post_to_app(config, kPing, nullptr, std::nullopt, sink)), "completed 200");
  const std::optional<std::string> request = server.wait_for_request(0);
  ASSERT_TRUE(request);
  EXPECT_NE(request->find("\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"), std::string::npos);
}

TEST(PostToAppTest, EmptyBodyAndLargeBody) {
  ScriptedServer server(json_reply(kPong));
  harness::RecordingSink sink;
  EXPECT_EQ(describe(post_to_app(server.config(), "", nullptr, std::nullopt, sink)), "completed 200");
  // With an empty body the request is the head alone, ending in "Content-Length: 0" and the empty
  // line.
  EXPECT_EQ(server.wait_for_request(0), expected_head(server.port(), 0));

  // 4 << 20 is 4194304 bytes; every 4093rd byte gets a letter (position 4093 gets 'a' + 11, that
  // is 'l'), so a dropped, doubled or reordered block changes the bytes compared.
  std::string large(4 << 20, 'x');
  for (std::size_t i = 0; i < large.size(); i += 4093) large[i] = static_cast<char>('a' + i % 26);
  EXPECT_EQ(describe(post_to_app(server.config(), large, nullptr, std::nullopt, sink)), "completed 200");
  // The same server answers the second connection, recorded at index 1.
  EXPECT_EQ(server.wait_for_request(1), expected_head(server.port(), large.size()) + large);
}

TEST(PostToAppTest, NotConfiguredIs401WithoutConnecting) {
  ScriptedServer server(json_reply(kPong));
  BridgeConfig config = server.config();
  config.endpoint_host.reset();
  harness::RecordingSink sink;
  EXPECT_EQ(describe(post_to_app(config, kPing, nullptr, std::nullopt, sink)), "HttpStatus 401");
  // No connection reached the server, so post_to_app returned before connecting.
  EXPECT_EQ(server.connection_count(), 0u);
}

TEST(PostToAppTest, NothingListeningIsUnreachable) {
  ClosedPort closed;
  harness::RecordingSink sink;
  EXPECT_EQ(describe(post_to_app(testing::config_for_port(closed.port()), kPing, nullptr, std::nullopt, sink)),
            "Unreachable");
}

TEST(PostToAppTest, ConnectionNeverAcceptedIsUnreachable) {
  NeverAcceptingListener listener;
  harness::RecordingSink sink;
  EXPECT_EQ(describe(post_to_app(testing::config_for_port(listener.port()), kPing, nullptr, std::nullopt, sink)),
            "Unreachable");
}

TEST(PostToAppTest, ResetConnectionFailsWithTheSystemText) {
  // The server reads the whole request, then closes with SO_LINGER 0, so the client's read fails
  // with ECONNRESET, whose system text the result carries.
  ScriptedServer server(Script().then_reset());
  harness::RecordingSink sink;
  EXPECT_EQ(describe(post_to_app(server.config(), kPing, nullptr, std::nullopt, sink)),
            "Failed: " + os_error_text(ECONNRESET));
}

TEST(PostToAppTest, SilentApplicationFailsAfterTheReadTimeout) {
  // The server never answers; with a 5 s read timeout and no handle, the result must carry
  // EAGAIN's text.
  ScriptedServer server(Script().then_stay_silent());
  harness::RecordingSink sink;
  EXPECT_EQ(describe(post_to_app(server.config(), kPing, nullptr, seconds(5), sink)),
            "Failed: " + os_error_text(EAGAIN));
}

TEST(PostToAppTest, WithAHandleTheExchangeWaitsThroughReceiveTimeouts) {
  // The pause spans receive timeouts of 250 ms; a shorter one passes too.
  ScriptedServer server(Script().pause(milliseconds(700)).send(testing::json_response(kPong)));
  // No read_timeout is given, so the only timeouts are the handle's short receive timeouts, and
  // each expiry without a cancel must lead to another wait rather than a failure.
  auto handle = std::make_shared<CancelHandle>();
  harness::RecordingSink sink;
  EXPECT_EQ(describe(post_to_app(server.config(), kPing, handle, std::nullopt, sink)), "completed 200");
  EXPECT_EQ(sink.messages(), std::vector<std::string>({kPong}));
}

TEST(PostToAppTest, CancelledBeforeRegistrationSendsNothing) {
  ScriptedServer server(json_reply(kPong));
  auto handle = std::make_shared<CancelHandle>();
  handle->cancel();  // as if cancelled while the connect was in progress
  harness::RecordingSink sink;
  // The connection is made but nothing is written: the server later sees an empty request and the
  // client's close.
  EXPECT_EQ(describe(post_to_app(server.config(), kPing, handle, std::nullopt, sink)), "Cancelled");
  EXPECT_TRUE(server.wait_for_client_close(0));
  EXPECT_EQ(server.received(0), "");

  // When the connection is not made, the connect failure is the result.
  ClosedPort closed;
  EXPECT_EQ(describe(post_to_app(testing::config_for_port(closed.port()), kPing, handle, std::nullopt, sink)),
            "Unreachable");
}

TEST(PostToAppTest, CancelWhileWaitingForTheHead) {
  ScriptedServer server(Script().then_stay_silent());
  auto handle = std::make_shared<CancelHandle>();
  RunningExchange exchange(server.config(), kPing, handle);
  // Waiting for the whole request first makes sure the cancel finds the exchange waiting for the
  // response head.
  ASSERT_TRUE(server.wait_for_request(0));
  handle->cancel();
  EXPECT_EQ(exchange.result(), "Cancelled");
  // The cancel shuts the socket down, which the server sees as the client's close.
  EXPECT_TRUE(server.wait_for_client_close(0));
}

TEST(PostToAppTest, CancelWhileAnEventStreamRuns) {
  ScriptedServer server(event_stream_reply({R"({"method":"notifications/progress"})"}).then_stay_silent());
  auto handle = std::make_shared<CancelHandle>();
  RunningExchange exchange(server.config(), kPing, handle);
  // Cancelling only after the first event reached the sink proves the stream was running; that
  // event must stay delivered.
  ASSERT_TRUE(exchange.sink.wait_for_count(1));
  handle->cancel();
  EXPECT_EQ(exchange.result(), "Cancelled");
  EXPECT_EQ(exchange.sink.messages(), std::vector<std::string>({R"({"method":"notifications/progress"})"}));
  EXPECT_TRUE(server.wait_for_client_close(0));
}

TEST(PostToAppTest, CancelNoticedByTheReceiveTimeoutAlone) {
  // A cancel that finds no registered socket (here: taken out beforehand)
  // is still noticed by the receive timeout.
  ScriptedServer server(Script().then_stay_silent());
  auto handle = std::make_shared<CancelHandle>();
  RunningExchange exchange(server.config(), kPing, handle);
  ASSERT_TRUE(server.wait_for_request(0));
  // Closes the duplicate the handle held and leaves its slot empty, so the cancel has no socket to
  // shut down and the exchange's own descriptor stays open.
  handle->register_socket(UniqueFd());
  handle->cancel();
  EXPECT_EQ(exchange.result(), "Cancelled");
}

TEST(PostToAppTest, EventsArriveBeforeTheStreamEnds) {
  // Chunks of 4 bytes make the one event span several chunks.
  std::string first_chunks = testing::chunked(sse_event("1"), 4);
  first_chunks.resize(first_chunks.size() - 5);  // without the last chunk "0\r\n\r\n"
  auto gate = std::make_shared<Gate>();
  // The head and the first chunks go out, then the script holds at the gate; the test opens it
  // only after event 1 reached the sink, which proves delivery before the body ends.
  ScriptedServer server(Script()
                            .send(response_head(200, {"Content-Type: text/event-stream", "Transfer-Encoding: chunked"}))
                            .send(first_chunks)
                            .wait_for(gate)
                            .send(testing::chunked(sse_event("2"), 100)));
  RunningExchange exchange(server.config(), kPing, nullptr);
  ASSERT_TRUE(exchange.sink.wait_for_count(1));
  gate->open();
  // The second send carries its own last chunk, which ends the chunked body, so the exchange
  // completes.
  EXPECT_EQ(exchange.result(), "completed 200");
  EXPECT_EQ(exchange.sink.messages(), std::vector<std::string>({"1", "2"}));
}

TEST(PostToAppTest, DescriptorsAreCloseOnExecAndReleased) {
  const auto open_count = [] { return testing::open_descriptor_count(::getpid()); };
  // open_descriptor_count has no value where the system cannot list a process's descriptors.
  if (!open_count()) GTEST_SKIP() << "the system does not list a process's descriptors";
  const std::size_t before = open_count().value();
  {
    // The server goes before the count is taken again: its connection thread
    // may still be closing its socket when the client's close is seen.
    ScriptedServer server(Script().then_stay_silent());
    auto handle = std::make_shared<CancelHandle>();
    RunningExchange exchange(server.config(), kPing, handle);
    ASSERT_TRUE(server.wait_for_request(0));
    // Every socket: the exchange's own, its writing duplicate and the one
    // in the handle (and the server's). Other descriptors may come from
    // whoever started the test binary.
    const std::vector<int> sockets = open_sockets();
    EXPECT_GE(sockets.size(), 2u) << "the exchange's socket and the server's, at least";
    // Every socket open while the exchange waits, the server's included, must carry FD_CLOEXEC.
    for (const int fd : sockets) EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "descriptor " << fd;
    handle->cancel();
    EXPECT_EQ(exchange.result(), "Cancelled");
    ASSERT_TRUE(server.wait_for_client_close(0));
  }
  // The server, the handle and the exchange are gone by now, so any descriptor still open above
  // the first count was leaked.
  EXPECT_EQ(open_count(), before);
}

TEST(PostToAppTest, ConcurrentExchangesShareNothing) {
  ScriptedServer server([](const std::string& request) {
    // The reply echoes the request body, so a reply delivered to the wrong exchange shows in the
    // sink contents.
    return json_reply(testing::request_body(request));  // echo
  });
  std::vector<std::thread> threads;
  // Both vectors are sized before any thread starts, and each thread touches only its own slot, so
  // no element moves while threads run.
  std::vector<std::string> results(8);
  std::vector<harness::RecordingSink> sinks(8);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      const std::string body = "{\"id\":" + std::to_string(i) + "}";
      // Each exchange gets a fresh handle; the server is all they share.
      results[i] = describe(post_to_app(server.config(), body, std::make_shared<CancelHandle>(), std::nullopt,
                                        sinks[i]));
    });
  }
  // Joining first makes every thread's writes to results and sinks visible before they are
  // checked.
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(results[i], "completed 200");
    EXPECT_EQ(sinks[i].messages(), std::vector<std::string>({"{\"id\":" + std::to_string(i) + "}"}));
  }
}

}  // namespace
}  // namespace bridge
