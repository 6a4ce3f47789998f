// The real bridge under load: a thousand requests in flight at once (all
// answered, or half of them cancelled), the end of input with hundreds in
// flight, ten thousand exchanges in a row without a growing count of
// descriptors or memory, and repeated launches that leave no zombie. Each
// test prints the figures it measures; only the outcomes are asserted.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "e2e/bridge_fixture.h"
#include "json/parser.h"
#include "json/writer.h"
#include "support/echo_server.h"
#include "support/process_stats.h"

namespace bridge::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string ping(int id) { return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping"})"; }
std::string tool_call(int id) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":"slow"}})";
}
std::string result_for(int id) { return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"result":{}})"; }

// The id of a request as the application received it.
int request_id(const std::string& request_bytes) {
  const auto body = parse_json(request_body(request_bytes));
  const JsonValue* id = body ? find_member(*body, "id") : nullptr;
  return id != nullptr && id->is_number() ? std::stoi(id->text()) : -1;
}

// An application that holds every answer until `gate` opens, then answers
// each request with an empty result under the request's own id.
ScriptedServer::Responder held_until(const std::shared_ptr<Gate>& gate) {
  return [gate](const std::string& request_bytes) {
    return Script().wait_for(gate).send(json_response(result_for(request_id(request_bytes))));
  };
}

// Sends `count` requests made by `make`, `batch` at a time, each batch only
// once the application holds every earlier request, so that the listener's
// queue never overflows. Returns the application's connection index of each
// request id.
std::map<int, std::size_t> send_in_flight(BridgeProcess& bridge, ScriptedServer& app, int count,
                                          std::string (*make)(int), int batch = 50) {
  std::map<int, std::size_t> connection_of;
  for (int first = 0; first < count; first += batch) {
    const int end = std::min(count, first + batch);
    for (int id = first; id < end; ++id) EXPECT_TRUE(bridge.send(make(id)));
    for (int index = first; index < end; ++index) {
      const auto request = app.wait_for_request(static_cast<std::size_t>(index));
      if (!request) return connection_of;
      connection_of[request_id(*request)] = static_cast<std::size_t>(index);
    }
  }
  return connection_of;
}

// Reads `count` lines and returns how often each reply id came.
std::map<int, int> read_replies(BridgeProcess& bridge, int count) {
  std::map<int, int> seen;
  for (int i = 0; i < count; ++i) {
    const auto line = bridge.read_line();
    if (!line) {
      ADD_FAILURE() << "only " << i << " of " << count << " replies arrived";
      break;
    }
    const auto reply = parse_json(*line);
    const JsonValue* id = reply ? find_member(*reply, "id") : nullptr;
    const JsonValue* result = reply ? find_member(*reply, "result") : nullptr;
    if (id == nullptr || !id->is_number() || result == nullptr) {
      ADD_FAILURE() << "unexpected line: " << *line;
      continue;
    }
    ++seen[std::stoi(id->text())];
  }
  return seen;
}

TEST_F(EndToEndTest, AThousandRequestsInFlightEachGetExactlyOneReply) {
  constexpr int kRequests = 1000;
  auto gate = std::make_shared<Gate>();
  ScriptedServer app(held_until(gate));
  auto bridge = start_bridge(app.port());

  const auto start = Clock::now();
  const auto connection_of = send_in_flight(*bridge, app, kRequests, ping);
  ASSERT_EQ(connection_of.size(), static_cast<std::size_t>(kRequests));
  const double in_flight_after = seconds_since(start);
  const auto released = Clock::now();
  gate->open();
  const std::map<int, int> seen = read_replies(*bridge, kRequests);
  const double answered_after = seconds_since(released);
  std::printf("[figures] %d requests in flight after %.3f s; all answered %.3f s after the release\n", kRequests,
              in_flight_after, answered_after);

  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kRequests));
  for (const auto& [id, times] : seen) EXPECT_EQ(times, 1) << "id " << id;
  EXPECT_EQ(bridge->sync(), std::vector<std::string>{});
}

TEST_F(EndToEndTest, CancellingHalfOfAThousandRequestsLeavesThemWithoutReply) {
  constexpr int kRequests = 1000;
  auto gate = std::make_shared<Gate>();
  ScriptedServer app(held_until(gate));
  auto bridge = start_bridge(app.port());
  const auto connection_of = send_in_flight(*bridge, app, kRequests, tool_call);
  ASSERT_EQ(connection_of.size(), static_cast<std::size_t>(kRequests));

  std::vector<int> ids(kRequests);
  for (int i = 0; i < kRequests; ++i) ids[i] = i;
  const unsigned seed = std::random_device{}();
  std::printf("[figures] cancellation order seed %u\n", seed);
  std::mt19937 random(seed);
  std::shuffle(ids.begin(), ids.end(), random);
  const std::set<int> cancelled(ids.begin(), ids.begin() + kRequests / 2);
  for (const int id : ids) {
    if (cancelled.count(id) == 0) continue;
    ASSERT_TRUE(bridge->send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":)" +
                             std::to_string(id) + "}}"));
  }
  // Every cancelled exchange is cut before any answer exists.
  for (const int id : cancelled) ASSERT_TRUE(app.wait_for_client_close(connection_of.at(id))) << "id " << id;
  EXPECT_EQ(bridge->sync(), std::vector<std::string>{});

  gate->open();
  const std::map<int, int> seen = read_replies(*bridge, kRequests - static_cast<int>(cancelled.size()));
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kRequests) - cancelled.size());
  for (const auto& [id, times] : seen) {
    EXPECT_EQ(cancelled.count(id), 0u) << "cancelled request " << id << " got a reply";
    EXPECT_EQ(times, 1) << "id " << id;
  }
  EXPECT_EQ(bridge->sync(), std::vector<std::string>{});
}

TEST_F(EndToEndTest, EndOfInputWithTwoHundredRequestsInFlightExitsAtOnce) {
  ScriptedServer app(Script().then_stay_silent());
  auto bridge = start_bridge(app.port());
  ASSERT_EQ(send_in_flight(*bridge, app, 200, tool_call).size(), 200u);
  const auto closed = Clock::now();
  bridge->close_input();
  EXPECT_EQ(bridge->wait_exit(), 0);
  std::printf("[figures] exit %.3f s after the end of input with 200 requests in flight\n", seconds_since(closed));
  EXPECT_EQ(bridge->read_line(), std::nullopt);
}

struct ProcessFigures {
  std::size_t descriptors = 0;
  std::size_t resident_kib = 0;
};

// The bridge's figures once its descriptors are back to `idle_descriptors`
// (every exchange so far has let go of its sockets; worker threads may stay
// a while for the next request).
std::optional<ProcessFigures> settled_figures(pid_t pid, std::size_t idle_descriptors) {
  const bool settled = eventually([&] { return open_descriptor_count(pid).value_or(0) <= idle_descriptors; });
  if (!settled) {
    ADD_FAILURE() << "the bridge holds " << open_descriptor_count(pid).value_or(0) << " descriptors, not "
                  << idle_descriptors;
    return std::nullopt;
  }
  const auto descriptors = open_descriptor_count(pid);
  const auto resident = resident_kib(pid);
  if (!descriptors || !resident) return std::nullopt;
  return ProcessFigures{*descriptors, *resident};
}

// Sends pings numbered [first, end) with at most `window` in flight and
// checks every reply.
void exchange_pings(BridgeProcess& bridge, int first, int end, int window) {
  for (int start = first; start < end; start += window) {
    const int stop = std::min(end, start + window);
    for (int id = start; id < stop; ++id) ASSERT_TRUE(bridge.send(ping(id)));
    const std::map<int, int> seen = read_replies(bridge, stop - start);
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(stop - start));
    ASSERT_EQ(seen.begin()->first, start);
    ASSERT_EQ(seen.rbegin()->first, stop - 1);
  }
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define BRIDGE_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BRIDGE_TEST_SANITIZED 1
#endif

// The bridge is built with the same flags as the tests.
bool built_with_sanitizers() {
#ifdef BRIDGE_TEST_SANITIZED
  return true;
#else
  return false;
#endif
}

TEST_F(EndToEndTest, TenThousandExchangesGiveBackDescriptorsAndMemory) {
  EchoServer app;
  auto bridge = start_bridge(app.port());
  if (!open_descriptor_count(bridge->pid())) GTEST_SKIP() << "the system does not count a process's descriptors";
  ASSERT_TRUE(bridge->sync());
  const std::size_t idle_descriptors = open_descriptor_count(bridge->pid()).value_or(0);

  // Sanitizer builds run a fifth of the exchanges: they look for races and
  // memory errors, which do not need the full count, and run many times
  // slower (each exchange starts a thread, the costliest step for them).
  constexpr int kWarmUp = 100;
  const int kExchanges = built_with_sanitizers() ? 2000 : 10000;
  constexpr int kWindow = 20;
  exchange_pings(*bridge, 0, kWarmUp, kWindow);
  const auto before = settled_figures(bridge->pid(), idle_descriptors);
  ASSERT_TRUE(before);
  const auto start = Clock::now();
  exchange_pings(*bridge, kWarmUp, kExchanges, kWindow);
  const double elapsed = seconds_since(start);
  const auto after = settled_figures(bridge->pid(), idle_descriptors);
  ASSERT_TRUE(after);
  std::printf("[figures] %d exchanges in %.3f s; descriptors %zu -> %zu; VmRSS %zu KiB -> %zu KiB\n",
              kExchanges - kWarmUp, elapsed, before->descriptors, after->descriptors, before->resident_kib,
              after->resident_kib);
  EXPECT_EQ(app.answered(), static_cast<std::size_t>(kExchanges));

  EXPECT_EQ(after->descriptors, before->descriptors);
  // Sanitizer runtimes keep freed memory aside on purpose (quarantine,
  // shadow), so resident memory says nothing about leaks there.
  if (!built_with_sanitizers()) {
    constexpr std::size_t kSlackKib = 8 * 1024;
    EXPECT_LE(after->resident_kib, before->resident_kib + kSlackKib);
  }
}

// A copy of the bridge inside an application bundle whose executable only
// appends a line to a file and exits at once.
class QuickExitBundle {
 public:
  QuickExitBundle() : bundle_(dir_.file("Quick.app")) {
    fs::create_directories(bundle_ + "/Contents/MacOS");
    harness::write_file(bundle_ + "/Contents/Info.plist",
               "<plist><dict><key>CFBundleExecutable</key><string>quick-exit</string></dict></plist>");
    const std::string app = bundle_ + "/Contents/MacOS/quick-exit";
    harness::write_file(app, "#!/bin/sh\necho started >> '" + launches() + "'\n");
    fs::permissions(app, fs::perms::owner_all);
    fs::copy_file(MCP_BRIDGE_BINARY, bridge());
  }
  std::string bridge() const { return bundle_ + "/Contents/MacOS/mcp-bridge"; }
  std::string launches() const { return dir_.file("launches"); }

 private:
  harness::TempDir dir_;
  std::string bundle_;
};

TEST_F(EndToEndTest, RepeatedLaunchesLeaveNoZombie) {
  QuickExitBundle bundle;
  ClosedPort down;
  BridgeProcess bridge(environment_for(down.port()), bundle.bridge());
  if (!children_of(bridge.pid())) GTEST_SKIP() << "the system does not list a process's children";

  constexpr int kLaunches = 20;
  for (int id = 0; id < kLaunches; ++id) {
    ASSERT_TRUE(bridge.send(tool_call(id)));
    const auto reply = bridge.read_line();
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->find("is not responding"), std::string::npos) << *reply;
  }
  // Every launch ran; then no child of the bridge is left unreaped.
  EXPECT_TRUE(eventually([&] {
    const std::string launches = harness::read_file(bundle.launches());
    return std::count(launches.begin(), launches.end(), '\n') == kLaunches;
  }));
  std::vector<ChildProcess> left;
  EXPECT_TRUE(eventually([&] {
    left = children_of(bridge.pid()).value_or(std::vector<ChildProcess>{});
    return left.empty();
  })) << left.size() << " children left, the first in state " << left.front().state;
}

}  // namespace
}  // namespace bridge::testing
