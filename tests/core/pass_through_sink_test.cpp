// PassThroughSink holds the messages of one batch of received bytes and
// writes them together at the flush; write_lines writes many lines in order.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/app_message_writer.h"
#include "core/output.h"
#include "core/sinks.h"
#include "base/unique_fd.h"

namespace bridge {
namespace {

class PassThrough : public ::testing::Test {
 protected:
  PassThrough() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    read_end_.reset(fds[0]);
    write_end_.reset(fds[1]);
    state_ = std::make_unique<BridgeState>(BridgeConfig{}, write_end_.get());
  }

  int unread() const {
    int count = 0;
    ::ioctl(read_end_.get(), FIONREAD, &count);
    return count;
  }

  // Everything written so far; closes the write end.
  std::string drain() {
    write_end_.reset();
    std::string bytes;
    char buffer[65536];
    for (ssize_t count; (count = ::read(read_end_.get(), buffer, sizeof buffer)) > 0;) {
      bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
  }

  UniqueFd read_end_;
  UniqueFd write_end_;
  std::unique_ptr<BridgeState> state_;
};

TEST_F(PassThrough, WritesTheMessagesOfABatchAtTheFlush) {
  PassThroughSink sink(*state_);
  sink.deliver(R"({"jsonrpc":"2.0","method":"notifications/progress"})");
  sink.deliver(R"({"a":[1,2]})");
  sink.deliver("not json");  // lines come final from forward_to_app: written as they are
  EXPECT_EQ(unread(), 0);
  sink.flush();
  sink.flush();  // nothing more to write
  EXPECT_EQ(drain(), "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/progress\"}\n{\"a\":[1,2]}\nnot json\n");
}

TEST_F(PassThrough, WritesWhatIsLeftWhenItGoes) {
  {
    PassThroughSink sink(*state_);
    sink.deliver("{}");
  }
  EXPECT_EQ(drain(), "{}\n");
}

TEST_F(PassThrough, ManyLinesArriveWholeAndInOrder) {
  // More lines than one write takes, and more bytes than the pipe holds,
  // while a reader drains it.
  std::vector<std::string> texts;
  std::string expected;
  for (int i = 0; i < 1000; ++i) {
    texts.push_back(i % 7 == 0 ? std::string() : std::string(static_cast<std::size_t>(i * 13 % 900), 'a' + i % 26));
    expected += texts.back() + "\n";
  }
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t count; (count = ::read(read_end_.get(), buffer, sizeof buffer)) > 0;) {
      received.append(buffer, static_cast<std::size_t>(count));
    }
  });
  write_lines(*state_, texts);
  write_end_.reset();
  reader.join();
  EXPECT_EQ(received, expected);
}

}  // namespace
}  // namespace bridge

namespace bridge {
namespace {

TEST(AppMessageLine, FindsALineBreakAnywhereInALongText) {
  // Long texts are searched sixty-four bytes at a time; a break in any lane
  // of any block, or in the tail, must be found. Numbers of one to three
  // digits put the commas, after which white space may stand, at every
  // offset.
  std::string compact = "[";
  for (int i = 0; i < 120; ++i) compact += std::string(static_cast<std::size_t>(1 + i % 3), '7') + ",";
  compact += "7]";
  EXPECT_EQ(app_message_line(compact), compact);
  for (const char line_break : {'\n', '\r'}) {
    for (std::size_t at = 1; at < compact.size(); ++at) {
      if (compact[at - 1] != ',') continue;
      std::string spaced = compact;
      spaced.insert(at, 1, line_break);
      SCOPED_TRACE(at);
      EXPECT_EQ(app_message_line(spaced), compact);
    }
    // A text that is not JSON is dropped when it holds a break anywhere.
    for (std::size_t at = 0; at < 200; ++at) {
      std::string words(200, 'w');
      words[at] = line_break;
      SCOPED_TRACE(at);
      EXPECT_EQ(app_message_line(words), std::nullopt);
    }
  }
}

}  // namespace
}  // namespace bridge
