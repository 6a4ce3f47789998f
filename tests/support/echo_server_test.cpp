// The echo server's count, as the load tests read it: the bridge reads a
// reply by its length and goes on at once, so a request must be counted
// before its reply leaves the server, not after.
#include "support/echo_server.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "support/exchange_text.h"
#include "harness/recording_sink.h"
#include "support/scripted_server.h"
#include "transport/http_exchange.h"

namespace bridge::testing {
namespace {

TEST(EchoServerTest, ARequestIsCountedBeforeItsReplyCanBeRead) {
  // The serving thread stays after its reply until the count has been read,
  // which holds the connection open as a slow server thread would.
  std::promise<void> count_read;
  std::shared_future<void> count_read_signal = count_read.get_future().share();
  EchoServer app(1, [count_read_signal] { count_read_signal.wait(); });
  struct Release {
    std::promise<void>& promise;
    ~Release() { promise.set_value(); }
  } release{count_read};

  harness::RecordingSink sink;
  const ExchangeResult result = post_to_app(config_for_port(app.port()),
                                            R"({"jsonrpc":"2.0","id":7,"method":"ping"})",
                                            std::make_shared<CancelHandle>(), std::nullopt, sink);
  EXPECT_EQ(describe(result), "completed 200");
  EXPECT_EQ(sink.messages(), std::vector<std::string>{R"({"jsonrpc":"2.0","id":7,"result":{}})"});
  EXPECT_EQ(app.answered(), 1u);
}

}  // namespace
}  // namespace bridge::testing
