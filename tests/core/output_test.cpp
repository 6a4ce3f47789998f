/*
 * Tests the output functions of a BridgeState that writes into a pipe. send_error and send_result
 * produce exact JSON-RPC lines, write_line keeps each line whole while several threads write at
 * once, and a closed or invalid descriptor is ignored without ending the process. The
 * OutputChannel fixture makes the pipe, hands its write end to the state and reads everything back
 * with drain.
 */
#include "core/output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "json/parser.h"
#include "base/unique_fd.h"

namespace bridge {
namespace {

// A BridgeState whose output goes into a pipe; `drain` reads what was written.
class OutputChannel : public ::testing::Test {
 protected:
  OutputChannel() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    read_end_.reset(fds[0]);
    write_end_.reset(fds[1]);
    // The state gets only the descriptor number; write_end_ still owns it, so resetting write_end_
    // is what ends the stream for the reader.
    state_ = std::make_unique<BridgeState>(BridgeConfig{}, write_end_.get());
  }

  // Everything written so far; closes the write end.
  std::string drain() {
    // Closing first is required, because read_all returns only at end of file, which a pipe gives
    // once no write end is open.
    write_end_.reset();
    return read_all(read_end_.get());
  }

  static std::string read_all(int fd) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
      const ssize_t count = ::read(fd, buffer, sizeof buffer);
      if (count <= 0) return bytes;
      bytes.append(buffer, static_cast<std::size_t>(count));
    }
  }

  UniqueFd read_end_;
  UniqueFd write_end_;
  std::unique_ptr<BridgeState> state_;
};

TEST_F(OutputChannel, ReplyShapesAreExactBytes) {
  send_error(*state_, JsonValue::null(), -32600, "Invalid Request");
  send_result(*state_, make_number(7), make_object({}));
  // Id and result come back as parsed: member order z before a is kept, 1.50 keeps its trailing
  // zero, and the escaped character is written as raw UTF-8 bytes.
  send_result(*state_, *parse_json(R"({"z":1,"a":[true,null]})"), *parse_json(R"({"b":1.50,"a":"\u00e9"})"));
  send_error(*state_, make_string("req-1"), -32603, "MCP connection failed (502)");
  write_line(*state_, "");
  EXPECT_EQ(drain(),
            "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32600,\"message\":\"Invalid Request\"}}\n"
            "{\"jsonrpc\":\"2.0\",\"id\":7,\"result\":{}}\n"
            "{\"jsonrpc\":\"2.0\",\"id\":{\"z\":1,\"a\":[true,null]},\"result\":{\"b\":1.50,\"a\":\"\xC3\xA9\"}}\n"
            "{\"jsonrpc\":\"2.0\",\"id\":\"req-1\",\"error\":{\"code\":-32603,\"message\":\"MCP connection failed "
            "(502)\"}}\n"
            "\n");
}

TEST_F(OutputChannel, LinesFromManyThreadsNeverInterleave) {
  // Lines larger than the pipe's buffer force partial writes while a reader
  // drains the pipe concurrently.
  constexpr int kThreads = 4;
  constexpr int kLinesPerThread = 8;
  constexpr std::size_t kLineLength = 200 * 1024;
  std::string received;
  // The reader runs from the start so the pipe keeps emptying; otherwise the writers would block
  // on a full pipe.
  std::thread reader([&] { received = read_all(read_end_.get()); });

  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([this, t] {
      const std::string line(kLineLength, static_cast<char>('a' + t));
      for (int i = 0; i < kLinesPerThread; ++i) write_line(*state_, line);
    });
  }
  for (auto& writer : writers) writer.join();
  write_end_.reset();
  reader.join();

  // 4 threads times 8 lines times 204801 bytes (204800 letters plus a newline) gives 6553632
  // bytes.
  ASSERT_EQ(received.size(), kThreads * kLinesPerThread * (kLineLength + 1));
  for (std::size_t at = 0; at < received.size(); at += kLineLength + 1) {
    const auto line = std::string_view(received).substr(at, kLineLength + 1);
    // find_first_not_of equals kLineLength only when every letter matches the first and the
    // newline is the first different byte, so any mixing of two threads' lines fails here.
    ASSERT_EQ(line.find_first_not_of(line.front()), kLineLength) << "line at byte " << at;
    ASSERT_EQ(line.back(), '\n');
  }
}

TEST_F(OutputChannel, ClosedOutputIsIgnored) {
  // The bridge ignores SIGPIPE process-wide; do the same here.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);

  // The client goes away in the middle of a line larger than the pipe.
  std::thread client([this] {
    char some[1000];
    EXPECT_GT(::read(read_end_.get(), some, sizeof some), 0);
    read_end_.reset();
  });
  // 4 << 20 is 4 MiB, far more than the pipe holds, so the write is still partway through when the
  // client leaves.
  write_line(*state_, std::string(4 << 20, 'x'));
  client.join();

  write_line(*state_, "{\"jsonrpc\":\"2.0\"}");
  send_result(*state_, make_number(1), make_object({}));
  std::signal(SIGPIPE, previous);
  SUCCEED() << "the process is still running";
}

TEST(OutputChannelFailures, InvalidDescriptorIsIgnored) {
  // With -1 as the output descriptor, write_line must simply return.
  BridgeState state(BridgeConfig{}, -1);
  write_line(state, "lost");
  SUCCEED();
}

}  // namespace
}  // namespace bridge
