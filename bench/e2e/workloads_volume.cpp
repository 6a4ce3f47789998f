// W3, W6 and W7: large replies against the pipe floor, the bridge's memory,
// scaling with the reply's size and with the number of requests in flight.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

#include "bridge_child.h"
#include "direct_client.h"
#include "harness/temp_dir.h"
#include "payloads.h"
#include "pipe_floor.h"
#include "workloads.h"

namespace bridge::bench {
namespace {

constexpr std::size_t kLargeSize = 16 * kMiB;
constexpr double kMB = 1e6;
constexpr const char* kForms[] = {"json", "chunked", "close"};

std::string form_name(std::string_view form) {
  if (form == "json") return "JSON body, content length";
  if (form == "chunked") return "event stream, chunked";
  return "event stream, close-delimited";
}

double mib(std::uint64_t kib) { return static_cast<double>(kib) / 1024.0; }

// One blob call through the bridge; seconds from the request to the last
// byte of the reply line, every byte checked.
double bridge_transfer_seconds(BridgeChild& bridge, std::uint64_t id, std::string_view form, std::size_t size) {
  bridge.output().reserve(2 * size + 4096);
  const std::string request = blob_call_request(id, form, size);
  const Clock::time_point start = Clock::now();
  bridge.send_line(request);
  const std::string_view line = required_line(bridge.output());
  const double seconds = seconds_between(start, Clock::now());
  if (!is_blob_reply(line, std::to_string(id), size)) fail("a wrong blob reply through the bridge");
  return seconds;
}

// Medians of `runs` transfers of `size` bytes, bridge and pipe alternating.
struct TransferMedians {
  double bridge_seconds;
  double pipe_seconds;
};

// The same call made directly: seconds from the request to the end of the
// message (the hop over the loopback connection alone).
double direct_transfer_seconds(DirectClient& client, std::uint64_t id, std::string_view form, std::size_t size) {
  bool checked = false;
  const Clock::time_point start = Clock::now();
  double seconds = 0;
  client.post(blob_call_request(id, form, size), [&](std::string_view message) {
    seconds = seconds_between(start, Clock::now());
    checked = is_blob_reply(message, std::to_string(id), size);
  });
  if (!checked) fail("a wrong blob reply received directly");
  return seconds;
}

TransferMedians measure_transfers(BridgeChild& bridge, PipeFloor& pipe, std::string_view form, std::size_t size,
                                  int runs, std::uint64_t& id) {
  std::vector<double> through_bridge;
  std::vector<double> floor;
  for (int run = 0; run < runs; ++run) {
    floor.push_back(pipe.transfer_seconds(size));
    through_bridge.push_back(bridge_transfer_seconds(bridge, id++, form, size));
  }
  return {median(through_bridge), median(floor)};
}

}  // namespace

void run_large_replies(Bench& bench) {
  bench.watchdog.arm(std::chrono::seconds(600), "W3 large replies");
  PipeFloor pipe;  // forked before the large buffers exist
  const std::vector<std::size_t> sizes = {1 * kMiB, 4 * kMiB, 16 * kMiB, 64 * kMiB};
  for (const std::size_t size : sizes) base64_payload(size);  // built once, outside the timings

  std::uint64_t idle_kib = 0;
  std::map<std::string, std::map<std::size_t, TransferMedians>> scaling;
  for (const char* form : kForms) {
    const harness::TempDir profile(kTempDirPrefix);
    BridgeChild bridge(bench.bridge_binary, bench.app.port(), profile.path());
    bridge.handshake();
    bridge.send_line(ping_request(1));  // the handshake's notification thread has finished by its reply
    required_line(bridge.output());
    idle_kib = std::max(idle_kib, process_memory_kib(bridge.pid(), "VmRSS"));
    std::uint64_t id = 2;

    // W3 and W6: 16 MiB only, so that the peak belongs to that size.
    bridge_transfer_seconds(bridge, id++, form, kLargeSize);  // warm-up
    const TransferMedians large = measure_transfers(bridge, pipe, form, kLargeSize, bench.runs, id);
    const double megabytes = static_cast<double>(kLargeSize) / kMB;
    bench.table.add({"W3", "16 MiB result, " + form_name(form) + " (MB/s)", megabytes / large.bridge_seconds,
                     megabytes / large.pipe_seconds, "pipe", Bound::RatioAtLeast, 0.8});
    // What this design can reach at best: a reply is passed on only once
    // it is complete, so it crosses the loopback connection (timed here as
    // a JSON reply received directly) and then the pipe, one after the other.
    DirectClient direct(bench.app.port(), bearer_token());
    std::vector<double> hop_seconds;
    for (int run = 0; run < bench.runs; ++run) {
      hop_seconds.push_back(direct_transfer_seconds(direct, id++, "json", kLargeSize));
    }
    const double hop = median(hop_seconds);
    bench.table.add({"W3", "... bound for a reply passed on once complete: loopback hop (" +
                               std::to_string(static_cast<int>(megabytes / hop)) + " MB/s), then the pipe (MB/s)",
                     megabytes / (hop + large.pipe_seconds), megabytes / large.pipe_seconds, "pipe", Bound::Info, 0});
    bench.table.add({"W6", "peak resident memory, 16 MiB " + form_name(form) + " (MiB)",
                     mib(process_memory_kib(bridge.pid(), "VmHWM")), std::nullopt, "", Bound::ValueAtMost, 40});

    // W7: every size, largest last.
    for (const std::size_t size : sizes) {
      const int runs = size >= 64 * kMiB ? std::max(1, bench.runs / 2) : bench.runs;
      scaling[form][size] = measure_transfers(bridge, pipe, form, size, runs, id);
    }
    const std::uint64_t peak_kib = process_memory_kib(bridge.pid(), "VmHWM");
    bridge.finish();
    bench.table.add({"W7", "peak resident memory after 64 MiB, " + form_name(form) + " (MiB)", mib(peak_kib),
                     std::nullopt, "", Bound::ValueAtMost, 2.5 * 64 + 4});
  }
  bench.table.add({"W6", "idle resident memory after the handshake (MiB)", mib(idle_kib), std::nullopt, "",
                   Bound::ValueBelow, 4});

  for (const char* form : kForms) {
    // Linear: from each size to the next, the time per byte must not grow
    // (much). The worst step is reported, next to the pipe's own growth on
    // that step: large copies leave the processor's caches at some size,
    // which slows the floor too.
    double worst = 0;
    double pipe_on_worst = 0;
    for (std::size_t i = 1; i < sizes.size(); ++i) {
      const TransferMedians& before = scaling[form][sizes[i - 1]];
      const TransferMedians& after = scaling[form][sizes[i]];
      const double scale = static_cast<double>(sizes[i]) / static_cast<double>(sizes[i - 1]);
      const double growth = after.bridge_seconds / before.bridge_seconds / scale;
      if (growth > worst) {
        worst = growth;
        pipe_on_worst = after.pipe_seconds / before.pipe_seconds / scale;
      }
    }
    std::string rates;
    for (const std::size_t size : sizes) {
      const TransferMedians& m = scaling[form][size];
      rates += (rates.empty() ? "" : ", ") + std::to_string(size / kMiB) + " MiB " +
               std::to_string(static_cast<int>(static_cast<double>(size) / kMB / m.bridge_seconds)) + " (pipe " +
               std::to_string(static_cast<int>(static_cast<double>(size) / kMB / m.pipe_seconds)) + ")";
    }
    bench.table.add({"W7", "time per byte: worst growth from one size to the next, " + form_name(form) +
                               " (MB/s at " + rates + ")",
                     worst, pipe_on_worst, "pipe, same step", Bound::RatioAtMost, 1.25});
  }
  bench.watchdog.disarm();
}

void run_many_outstanding(Bench& bench) {
  bench.watchdog.arm(std::chrono::seconds(120), "W7 many outstanding");
  constexpr int kRequests = 1000;
  constexpr int kDelayMs = 100;
  const harness::TempDir profile(kTempDirPrefix);
  BridgeChild bridge(bench.bridge_binary, bench.app.port(), profile.path());
  bridge.handshake();
  std::vector<double> elapsed_ms;
  std::uint64_t id = 1;
  for (int run = 0; run < std::max(1, bench.runs / 2); ++run) {
    const std::uint64_t first = id;
    std::string requests;
    for (int i = 0; i < kRequests; ++i) requests += slow_call_request(id++, kDelayMs) + "\n";
    const Clock::time_point start = Clock::now();
    bridge.send_raw(requests);
    std::vector<bool> answered(kRequests, false);
    for (int i = 0; i < kRequests; ++i) {
      const std::string_view line = required_line(bridge.output());
      const std::size_t at = line.find("\"id\":");
      const std::uint64_t reply = at == std::string_view::npos ? 0 : std::strtoull(line.data() + at + 5, nullptr, 10);
      if (reply < first || reply >= first + kRequests || answered[reply - first] ||
          line != small_call_result(std::to_string(reply))) {
        fail("a wrong reply among the outstanding requests: " + std::string(line.substr(0, 200)));
      }
      answered[reply - first] = true;
    }
    elapsed_ms.push_back(micros_between(start, Clock::now()) / 1e3);
  }
  const std::uint64_t peak_kib = process_memory_kib(bridge.pid(), "VmHWM");
  bridge.finish();
  bench.table.add({"W7", "1,000 calls outstanding, app answers each after 100 ms: all done (ms)",
                   median(elapsed_ms), std::nullopt, "", Bound::Info, 0});
  bench.table.add({"W7", "peak resident memory with 1,000 outstanding (MiB)", mib(peak_kib), std::nullopt, "",
                   Bound::ValueBelow, 200});
  bench.watchdog.disarm();
}

}  // namespace bridge::bench
