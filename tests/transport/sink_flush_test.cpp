// read_response flushes its sink before it waits for more bytes and once at
// the end, so that a sink holding messages never holds one while the
// application is silent.
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/exchange_text.h"
#include "support/scripted_server.h"
#include "support/socket_pair.h"
#include "transport/message_sink.h"
#include "transport/response_reader.h"

namespace bridge {
namespace {

// Records "deliver <text>" and "flush" in order; a test can wait for a count.
class FlushLog : public MessageSink {
 public:
  void deliver(std::string message) override { add("deliver " + message); }
  void flush() override { add("flush"); }

  // True once `count` entries are there, the last a flush.
  bool wait_for_flush(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, testing::kWaitLimit,
                             [&] { return entries_.size() >= count && entries_.back() == "flush"; });
  }
  std::vector<std::string> entries() {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  void add(std::string entry) {
    std::lock_guard lock(mutex_);
    // Repeated flushes with nothing between them say nothing new.
    if (entry == "flush" && !entries_.empty() && entries_.back() == "flush") return;
    entries_.push_back(std::move(entry));
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> entries_;
};

void send_text(int fd, const std::string& text) {
  ASSERT_EQ(::send(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
}

struct FlushCase {
  const char* desc;
  std::string head;
  std::string first;   // completes the first message
  std::string second;  // the rest of the body
  std::size_t flushed_before_second;  // entries logged before the rest is sent (0: do not wait)
  std::vector<std::string> expected;
};

TEST(SinkFlush, BeforeEveryWaitAndAtTheEnd) {
  const std::string sse = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n";
  const FlushCase cases[] = {
      {"event stream ended by close", sse + "\r\n", "data: a\n\ndata: b\n\n", "data: c\n\n", 4,
       {"flush", "deliver a", "deliver b", "flush", "deliver c", "flush"}},
      {"chunked event stream", sse + "Transfer-Encoding: chunked\r\n\r\n", "6\r\ndata: \r\n3\r\na\n\n\r\n",
       "9\r\ndata: c\n\n\r\n0\r\n\r\n", 3, {"flush", "deliver a", "flush", "deliver c", "flush"}},
      {"JSON body: delivered at the end, then flushed", "HTTP/1.1 200 OK\r\nContent-Length: 17\r\n\r\n",
       "[{\"a\":1},", "{\"b\":2}]", 0, {"flush", "deliver {\"a\":1}", "deliver {\"b\":2}", "flush"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desc);
    testing::SocketPair pair;
    FlushLog log;
    std::string outcome;
    std::thread reader([&, socket = std::move(pair.mine)]() mutable {
      ResponseReader response(std::move(socket), nullptr);
      outcome = testing::describe(read_response(response, nullptr, log));
    });
    send_text(pair.peer.get(), c.head + c.first);
    // The messages of the first bytes are flushed before the reader waits
    // for the rest; for an event stream the rest is only sent after that.
    if (c.flushed_before_second > 0) {
      EXPECT_TRUE(log.wait_for_flush(c.flushed_before_second));
    }
    send_text(pair.peer.get(), c.second);
    ::shutdown(pair.peer.get(), SHUT_WR);
    reader.join();
    EXPECT_EQ(outcome, "completed 200");
    EXPECT_EQ(log.entries(), c.expected);
  }
}

}  // namespace
}  // namespace bridge
