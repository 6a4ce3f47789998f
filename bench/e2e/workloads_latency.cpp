// W1, W2, W4 and W5: latency, small-message throughput, event streaming and
// cold start.
#include <cstdlib>
#include <latch>
#include <thread>
#include <vector>

#include "bridge_child.h"
#include "direct_client.h"
#include "harness/temp_dir.h"
#include "payloads.h"
#include "workloads.h"

namespace bridge::bench {
namespace {

// The number of progress notifications in each W4 stream; it sets both the request and the
// expected lines.
constexpr int kProgressNotifications = 2000;

// The id of a reply line written by the stand-in (always a number here).
std::uint64_t reply_id(std::string_view line) {
  // The digits after "id": are parsed up to the next non-digit, so {"id":42,...} gives 42; a line
  // with no digits there gives 0.
  constexpr std::string_view kField = "\"id\":";
  const std::size_t at = line.find(kField);
  if (at == std::string_view::npos) fail("a reply without an id: " + std::string(line.substr(0, 200)));
  return std::strtoull(line.data() + at + kField.size(), nullptr, 10);
}

// The shown line is cut to 200 bytes, so a large wrong reply does not flood standard error.
void expect_line(std::string_view line, const std::string& expected, const char* what) {
  if (line != expected) fail(std::string("wrong ") + what + ": " + std::string(line.substr(0, 200)));
}

// Small tool calls through the bridge with `outstanding` requests in flight.
double bridge_calls_per_second(BridgeChild& bridge, int outstanding, int total, std::uint64_t& next_id) {
  // Ids run on from next_id, which the caller keeps across warm-up and runs, so this call's
  // replies fall in [first, first + total).
  const std::uint64_t first = next_id;
  std::vector<bool> answered(static_cast<std::size_t>(total), false);
  const Clock::time_point start = Clock::now();
  int sent = 0;
  // Fills the window first; then each reply received sends one more request until total are sent.
  // Example: with 32 outstanding and a total of 3200, 32 go out at once, no more are sent after
  // reply 3168, and the last 32 replies drain the window.
  for (; sent < outstanding && sent < total; ++sent) bridge.send_line(small_call_request(next_id++));
  for (int received = 0; received < total; ++received) {
    const std::string_view line = required_line(bridge.output());
    const std::uint64_t id = reply_id(line);
    // Replies may return in any order, so each id is checked against the range and against the
    // answered flags, which catch duplicates.
    if (id < first || id >= first + static_cast<std::uint64_t>(total) || answered[id - first]) {
      fail("an unexpected reply id");
    }
    answered[id - first] = true;
    expect_line(line, small_call_result(std::to_string(id)), "tool call reply");
    if (sent < total) {
      bridge.send_line(small_call_request(next_id++));
      ++sent;
    }
  }
  // The rate covers the whole exchange, including the first sends.
  return total / seconds_between(start, Clock::now());
}

// The same calls made directly, by `outstanding` threads at once.
double direct_calls_per_second(std::uint16_t port, int outstanding, int total) {
  // Integer division: 3200 calls over 32 threads is 100 each. Any remainder is dropped, which is
  // why the result uses each * outstanding rather than total.
  const int each = total / outstanding;
  // ready counts every thread plus this one, so all connections are open before the clock starts;
  // go then releases the threads together.
  std::latch ready(outstanding + 1);
  std::latch go(1);
  std::vector<std::thread> threads;
  for (int t = 0; t < outstanding; ++t) {
    threads.emplace_back([&, t] {
      DirectClient client(port, bearer_token());
      ready.count_down();
      go.wait();
      for (int i = 0; i < each; ++i) {
        // Ids stay distinct across threads as long as each thread's count stays below 1,000,000.
        const std::uint64_t id = static_cast<std::uint64_t>(t) * 1000000 + static_cast<std::uint64_t>(i);
        const std::string expected = small_call_result(std::to_string(id));
        client.post(small_call_request(id), [&](std::string_view message) { expect_line(message, expected, "direct reply"); });
      }
    });
  }
  ready.arrive_and_wait();
  const Clock::time_point start = Clock::now();
  go.count_down();
  for (auto& thread : threads) thread.join();
  return each * outstanding / seconds_between(start, Clock::now());
}

// One progress stream through the bridge: first and last line times.
double bridge_progress_seconds(BridgeChild& bridge, std::uint64_t id) {
  const std::string token = std::to_string(id);
  bridge.send_line(progress_call_request(id, kProgressNotifications));
  // The span starts when the first notification arrives, not at the send, so the request's travel
  // is outside it.
  Clock::time_point first{};
  for (int step = 1; step <= kProgressNotifications; ++step) {
    const std::string_view line = required_line(bridge.output());
    if (step == 1) first = Clock::now();
    expect_line(line, progress_notification(token, step, kProgressNotifications), "progress notification");
  }
  // The result line, read after the last notification, is inside the span.
  expect_line(required_line(bridge.output()), progress_result(token, kProgressNotifications), "progress result");
  return seconds_between(first, Clock::now());
}

double direct_progress_seconds(DirectClient& client, std::uint64_t id) {
  const std::string token = std::to_string(id);
  int step = 0;
  Clock::time_point first{};
  Clock::time_point last{};
  // The callback runs once per message: the first 2,000 must be the notifications in order, and
  // the next must be the result.
  client.post(progress_call_request(id, kProgressNotifications), [&](std::string_view message) {
    ++step;
    if (step == 1) first = Clock::now();
    if (step <= kProgressNotifications) {
      expect_line(message, progress_notification(token, step, kProgressNotifications), "direct progress");
    } else {
      expect_line(message, progress_result(token, kProgressNotifications), "direct progress result");
      last = Clock::now();
    }
  });
  // Exactly 2,001 messages must have arrived before the two times are used.
  if (step != kProgressNotifications + 1) fail("the direct progress stream lost messages");
  return seconds_between(first, last);
}

}  // namespace

void run_round_trips(Bench& bench) {
  bench.watchdog.arm(std::chrono::seconds(120), "W1 round trips");
  const harness::TempDir profile(kTempDirPrefix);
  BridgeChild bridge(bench.bridge_binary, bench.app.port(), profile.path());
  bridge.handshake();
  DirectClient direct(bench.app.port(), bearer_token());
  const int per_run = bench.quick ? 300 : 1000;
  std::vector<double> through_bridge;
  std::vector<double> straight;
  std::uint64_t id = 1;
  // There are runs + 1 passes, and the samples from pass 0 are dropped.
  for (int run = 0; run <= bench.runs; ++run) {  // run 0 warms up
    for (int i = 0; i < per_run; ++i, ++id) {
      // Alternating message by message, so that both see the same machine.
      const std::string request = ping_request(id);
      const std::string expected = empty_result(std::to_string(id));
      // Direct and bridge samples alternate for each message, with the same request and id for
      // both.
      Clock::time_point start = Clock::now();
      direct.post(request, [&](std::string_view message) { expect_line(message, expected, "direct ping reply"); });
      const double direct_us = micros_between(start, Clock::now());
      start = Clock::now();
      bridge.send_line(request);
      expect_line(required_line(bridge.output()), expected, "ping reply");
      const double bridge_us = micros_between(start, Clock::now());
      if (run > 0) {
        straight.push_back(direct_us);
        through_bridge.push_back(bridge_us);
      }
    }
  }
  bridge.finish();
  // The p50 target is the bridge at most 1.1 times direct; the p99 row is Info, so its limit is
  // unused.
  bench.table.add({"W1", "ping round trip p50 (us)", percentile(through_bridge, 0.5), percentile(straight, 0.5),
                   "direct", Bound::RatioAtMost, 1.1});
  bench.table.add({"W1", "ping round trip p99 (us)", percentile(through_bridge, 0.99), percentile(straight, 0.99),
                   "direct", Bound::Info, 0});
  bench.watchdog.disarm();
}

void run_throughput(Bench& bench) {
  bench.watchdog.arm(std::chrono::seconds(300), "W2 throughput");
  const harness::TempDir profile(kTempDirPrefix);
  BridgeChild bridge(bench.bridge_binary, bench.app.port(), profile.path());
  bridge.handshake();
  const int total = bench.quick ? 640 : 3200;
  std::uint64_t id = 1;
  // One bridge serves both window sizes, so ids keep growing across them. Each size gets its own
  // bridge-only warm-up of a quarter of the calls.
  for (const int outstanding : {1, 32}) {
    std::vector<double> through_bridge;
    std::vector<double> straight;
    bridge_calls_per_second(bridge, outstanding, total / 4, id);  // warm-up
    for (int run = 0; run < bench.runs; ++run) {
      straight.push_back(direct_calls_per_second(bench.app.port(), outstanding, total));
      through_bridge.push_back(bridge_calls_per_second(bridge, outstanding, total, id));
    }
    // Only the 32-outstanding row has a target: at least 0.8 of direct's calls per second.
    bench.table.add({"W2", "tools/call, " + std::to_string(outstanding) + " outstanding (calls/s)",
                     median(through_bridge), median(straight), "direct",
                     outstanding == 32 ? Bound::RatioAtLeast : Bound::Info, 0.8});
  }
  bridge.finish();
  bench.watchdog.disarm();
}

void run_progress_stream(Bench& bench) {
  bench.watchdog.arm(std::chrono::seconds(120), "W4 progress stream");
  const harness::TempDir profile(kTempDirPrefix);
  BridgeChild bridge(bench.bridge_binary, bench.app.port(), profile.path());
  bridge.handshake();
  DirectClient direct(bench.app.port(), bearer_token());
  std::vector<double> through_bridge;
  std::vector<double> straight;
  std::uint64_t id = 1;
  for (int run = 0; run <= bench.runs; ++run) {  // run 0 warms up
    // id advances twice per pass, so odd ids go direct and even ids go through the bridge.
    const double direct_seconds = direct_progress_seconds(direct, id++);
    const double bridge_seconds = bridge_progress_seconds(bridge, id++);
    if (run > 0) {
      // Seconds become milliseconds for the table.
      straight.push_back(direct_seconds * 1e3);
      through_bridge.push_back(bridge_seconds * 1e3);
    }
  }
  bridge.finish();
  bench.table.add({"W4", "2,000 progress notifications + result, first to last line (ms)", median(through_bridge),
                   median(straight), "direct", Bound::RatioAtMost, 1.5});
  bench.watchdog.disarm();
}

void run_cold_start(Bench& bench) {
  bench.watchdog.arm(std::chrono::seconds(120), "W5 cold start");
  const harness::TempDir profile(kTempDirPrefix);
  const int starts = bench.quick ? 10 : 20;
  std::vector<double> samples;
  // There are starts + 1 launches, all sharing one profile directory. Each is timed from before
  // the child is spawned to the initialize reply, with no handshake.
  for (int i = 0; i <= starts; ++i) {  // start 0 writes the cache file and warms the page cache
    const Clock::time_point start = Clock::now();
    BridgeChild bridge(bench.bridge_binary, bench.app.port(), profile.path());
    bridge.send_line(initialize_request(1));
    expect_line(required_line(bridge.output()), initialize_result("1"), "initialize reply");
    const double elapsed_ms = micros_between(start, Clock::now()) / 1e3;
    if (i > 0) samples.push_back(elapsed_ms);
    bridge.finish();
  }
  // With no baseline there is no ratio, so the target reads the bridge's own median: below 3 ms.
  bench.table.add({"W5", "cold start: spawn to initialize reply, median of " + std::to_string(starts) + " (ms)",
                   median(samples), std::nullopt, "", Bound::ValueBelow, 3.0});
  bench.watchdog.disarm();
}

}  // namespace bridge::bench
