// The message loop when a worker thread cannot be started: that request is
// answered with the system's error, a notification is dropped, and every
// other request is served as usual.
#include "core/message_loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "base/detached_thread.h"
#include "base/unique_fd.h"
#include "support/process_stats.h"
#include "support/scripted_server.h"
#include "transport/exchange_result.h"

namespace bridge::testing {
namespace {

// The next whole line written to `fd`.
std::string next_line(int fd, std::string& buffer) {
  for (;;) {
    const std::size_t end = buffer.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer.substr(0, end);
      buffer.erase(0, end + 1);
      return line;
    }
    char block[4096];
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n <= 0) return "(end of output)";
    buffer.append(block, static_cast<std::size_t>(n));
  }
}

TEST(MessageLoop, AThreadThatCannotStartEndsOneRequestNotTheProcess) {
  auto release = std::make_shared<Gate>();
  ScriptedServer app(Script().wait_for(release).send(json_response(R"({"jsonrpc":"2.0","id":2,"result":{}})")));
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  UniqueFd read_end(fds[0]);
  UniqueFd write_end(fds[1]);
  // Threads fail to start while `refuse` is set, as under a thread limit.
  std::atomic<bool> refuse{true};
  auto state = std::make_shared<BridgeState>(app.config(), write_end.get(), [&](std::function<void()> work) {
    return refuse ? EAGAIN : spawn_detached(std::move(work));
  });
  const std::string failure = os_error_text(EAGAIN);
  std::string buffer;
  handle_line(state, R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n");  // dropped
  handle_line(state, R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\n");
  EXPECT_EQ(next_line(read_end.get(), buffer),
            R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":")" + failure + "\"}}");
  // A request in flight is not disturbed by the next one failing to start.
  refuse = false;
  handle_line(state, R"({"jsonrpc":"2.0","id":2,"method":"ping"})" "\n");
  ASSERT_TRUE(app.wait_for_request(0));
  refuse = true;
  handle_line(state, R"({"jsonrpc":"2.0","id":3,"method":"ping"})" "\n");
  EXPECT_EQ(next_line(read_end.get(), buffer),
            R"({"jsonrpc":"2.0","id":3,"error":{"code":-32603,"message":")" + failure + "\"}}");
  release->open();
  EXPECT_EQ(next_line(read_end.get(), buffer), R"({"jsonrpc":"2.0","id":2,"result":{}})");
  EXPECT_EQ(app.connection_count(), 1u);  // the notification never went out
  // Every slot is given back, the failed ones at once, the other when its
  // worker ends.
  EXPECT_TRUE(eventually([&] {
    std::lock_guard lock(state->state_lock);
    return state->requests_in_flight == 0 && state->notifications_in_flight == 0 && state->in_flight.empty();
  }));
}

}  // namespace
}  // namespace bridge::testing
