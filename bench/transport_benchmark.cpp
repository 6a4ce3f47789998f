// Decoding speed of the application's responses, end to end through a real
// socket: a writer thread sends the response over a socket pair in pieces of
// a given size and read_response decodes it. Every path should grow linearly
// with the response's size, however its bytes are split.
//
//   JsonBody/<MiB>               one JSON reply with a content length (parsed and written again)
//   JsonBodyChunked/<chunk>/<MiB> the same body in chunked coding
//   SingleEvent/<MiB>            one event on a single data line, arriving in 4 KiB writes
//   LongHeaderLine/<MiB>         a head with one header line of that size
#include <sys/socket.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <utility>

#include "platform/sigpipe.h"
#include "base/unique_fd.h"
#include "transport/message_sink.h"
#include "transport/response_reader.h"

namespace bridge {
namespace {

constexpr std::size_t kMiB = 1 << 20;

class CountingSink : public MessageSink {
 public:
  void deliver(std::string message) override {
    ++messages;
    bytes += message.size();
  }
  std::size_t messages = 0;
  std::size_t bytes = 0;
};

// A tools/list-like reply of about `size` bytes: many small objects with
// strings, numbers and nested arrays.
std::string json_reply(std::size_t size) {
  std::string body = R"({"jsonrpc":"2.0","id":1,"result":{"tools":[)";
  for (int i = 0; body.size() < size; ++i) {
    if (i > 0) body += ',';
    body += R"({"name":"tool_)" + std::to_string(i) +
            R"(","description":"Applies an adjustment to the current image layer, \"quoted\" text.",)"
            R"("inputSchema":{"type":"object","properties":{"amount":{"type":"number","minimum":-1.5,"maximum":)" +
            std::to_string(i % 1000) + R"(}},"required":["amount"]},"weight":)" + std::to_string(i) + ".25}";
  }
  return body + "]}}";
}

std::string chunked(const std::string& body, std::size_t chunk_size) {
  std::string out;
  out.reserve(body.size() + body.size() / chunk_size * 8 + 16);
  char size_line[32];
  for (std::size_t at = 0; at < body.size(); at += chunk_size) {
    const std::size_t length = std::min(chunk_size, body.size() - at);
    out.append(size_line, static_cast<std::size_t>(std::snprintf(size_line, sizeof size_line, "%zx\r\n", length)));
    out.append(body, at, length);
    out += "\r\n";
  }
  return out + "0\r\n\r\n";
}

// Built once per shape and size: building a 64 MiB response costs more than decoding it.
const std::string& cached(const std::string& key, std::string (*build)(std::size_t, std::size_t), std::size_t a,
                          std::size_t b) {
  static std::map<std::string, std::string> responses;
  auto found = responses.find(key);
  if (found == responses.end()) found = responses.emplace(key, build(a, b)).first;
  return found->second;
}

std::string json_with_length(std::size_t mib, std::size_t) {
  const std::string body = json_reply(mib * kMiB);
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

std::string json_chunked(std::size_t mib, std::size_t chunk_size) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
         chunked(json_reply(mib * kMiB), chunk_size);
}

std::string single_event(std::size_t mib, std::size_t) {
  std::string payload = json_reply(mib * kMiB);  // one line: the reply has no line breaks
  return "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\nevent: message\ndata: " + payload + "\n\n";
}

std::string long_header_line(std::size_t mib, std::size_t) {
  return "HTTP/1.1 200 OK\r\nX-Padding: " + std::string(mib * kMiB, 'p') +
         "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
}

// Sends `response` over a socket pair in writes of `piece` bytes and decodes it.
void decode_once(benchmark::State& state, const std::string& response, std::size_t piece) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
    state.SkipWithError("socketpair failed");
    return;
  }
  UniqueFd writing_end(ends[1]);
  std::thread writer([&] {
    for (std::size_t at = 0; at < response.size();) {
      const ssize_t sent = ::send(writing_end.get(), response.data() + at, std::min(piece, response.size() - at),
                                  send_flags());
      if (sent <= 0) break;
      at += static_cast<std::size_t>(sent);
    }
    ::shutdown(writing_end.get(), SHUT_WR);
  });
  ResponseReader reader{UniqueFd(ends[0]), nullptr};
  CountingSink sink;
  const ExchangeResult result = read_response(reader, nullptr, sink);
  writer.join();
  if (!result.is_completed() || sink.messages == 0) state.SkipWithError("the response was not decoded");
  benchmark::DoNotOptimize(sink.bytes);
}

void run(benchmark::State& state, const std::string& response, std::size_t piece) {
  for (auto _ : state) decode_once(state, response, piece);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * response.size()));
}

void JsonBody(benchmark::State& state) {
  const auto mib = static_cast<std::size_t>(state.range(0));
  run(state, cached("json" + std::to_string(mib), json_with_length, mib, 0), 65536);
}

void JsonBodyChunked(benchmark::State& state) {
  const auto chunk = static_cast<std::size_t>(state.range(0));
  const auto mib = static_cast<std::size_t>(state.range(1));
  run(state, cached("chunked" + std::to_string(chunk) + "/" + std::to_string(mib), json_chunked, mib, chunk), 65536);
}

void SingleEvent(benchmark::State& state) {
  const auto mib = static_cast<std::size_t>(state.range(0));
  run(state, cached("event" + std::to_string(mib), single_event, mib, 0), 4096);
}

void LongHeaderLine(benchmark::State& state) {
  const auto mib = static_cast<std::size_t>(state.range(0));
  run(state, cached("header" + std::to_string(mib), long_header_line, mib, 0), 65536);
}

BENCHMARK(JsonBody)->RangeMultiplier(2)->Range(1, 64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(JsonBodyChunked)
    ->ArgsProduct({{1, 16, 256, 4096, 65536}, {1, 8, 64}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(SingleEvent)->RangeMultiplier(2)->Range(1, 64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LongHeaderLine)->RangeMultiplier(2)->Range(1, 64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace bridge

BENCHMARK_MAIN();
