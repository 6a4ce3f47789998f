/*
 * Exercises the socket receive wrapper, os_error_text and the SIGPIPE helpers over connected
 * socket pairs. The receive tests cover Data with a byte count, EndOfStream after the peer closes,
 * Error with errno, and Cancelled. SO_RCVTIMEO forces timeouts, and the tests show a CancelHandle
 * turning a timeout into Cancelled when it is cancelled, or into another wait when it is not. The
 * signal tests check that a send to a closed peer fails with EPIPE and that ignore_sigpipe sets
 * SIG_IGN.
 */
#include "transport/receive.h"

#include <sys/socket.h>
#include <signal.h>
#include <sys/time.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "platform/sigpipe.h"
#include "base/unique_fd.h"
#include "support/socket_pair.h"
#include "transport/cancel_handle.h"
#include "transport/exchange_result.h"

namespace bridge {
namespace {

using testing::SocketPair;

// SO_RCVTIMEO makes a blocking receive give up after the limit. The whole limit goes into the
// microseconds field of timeval.
void set_receive_timeout(int fd, std::chrono::milliseconds timeout) {
  timeval limit{0, static_cast<suseconds_t>(timeout.count() * 1000)};
  ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit), 0);
}

TEST(ReceiveTest, DataThenEndOfStream) {
  SocketPair pair;
  ASSERT_EQ(::send(pair.peer.get(), "abc", 3, 0), 3);
  // Closing the peer after the send lets the second receive report end of stream instead of
  // blocking.
  pair.peer.reset();
  char buffer[16];
  const ReceiveResult data = receive(pair.mine.get(), buffer, sizeof buffer, nullptr);
  ASSERT_EQ(data.kind, ReceiveResult::Kind::Data);
  EXPECT_EQ(std::string(buffer, data.bytes), "abc");
  EXPECT_EQ(receive(pair.mine.get(), buffer, sizeof buffer, nullptr).kind, ReceiveResult::Kind::EndOfStream);
}

TEST(ReceiveTest, ExpiredTimeoutWithoutHandleIsAnError) {
  SocketPair pair;
  set_receive_timeout(pair.mine.get(), std::chrono::milliseconds(20));
  char buffer[16];
  const ReceiveResult result = receive(pair.mine.get(), buffer, sizeof buffer, nullptr);
  ASSERT_EQ(result.kind, ReceiveResult::Kind::Error);
  // POSIX allows either value for a timed-out receive.
  EXPECT_TRUE(result.error == EAGAIN || result.error == EWOULDBLOCK) << result.error;
}

TEST(ReceiveTest, ExpiredTimeoutWithCancelledHandleReportsCancelled) {
  SocketPair pair;
  set_receive_timeout(pair.mine.get(), std::chrono::milliseconds(20));
  CancelHandle handle;
  handle.cancel();  // nothing registered: only the flag tells
  char buffer[16];
  EXPECT_EQ(receive(pair.mine.get(), buffer, sizeof buffer, &handle).kind, ReceiveResult::Kind::Cancelled);
}

// With a 5 ms timeout and a 50 ms delay, receive times out several times. A live handle makes it
// retry each time, so the late byte arrives as Data.
TEST(ReceiveTest, ExpiredTimeoutWithLiveHandleKeepsWaiting) {
  SocketPair pair;
  set_receive_timeout(pair.mine.get(), std::chrono::milliseconds(5));
  CancelHandle handle;
  std::thread late_sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // several timeouts; the length does not matter
    ASSERT_EQ(::send(pair.peer.get(), "x", 1, 0), 1);
  });
  char buffer[16];
  const ReceiveResult result = receive(pair.mine.get(), buffer, sizeof buffer, &handle);
  // Joining before the asserts matters because destroying a joinable std::thread calls
  // std::terminate if an assert returns early.
  late_sender.join();
  ASSERT_EQ(result.kind, ReceiveResult::Kind::Data);
  EXPECT_EQ(result.bytes, 1u);
}

TEST(OsErrorTextTest, SystemDescriptionThenNumber) {
  EXPECT_EQ(os_error_text(ECONNREFUSED), std::string(std::strerror(ECONNREFUSED)) + " (os error " +
                                              std::to_string(ECONNREFUSED) + ")");
  EXPECT_EQ(os_error_text(EAGAIN), std::string(std::strerror(EAGAIN)) + " (os error " + std::to_string(EAGAIN) + ")");
  // The text for an unknown number varies by platform, so only the suffix is checked.
  const std::string unknown = os_error_text(98765);
  EXPECT_NE(unknown.find(" (os error 98765)"), std::string::npos) << unknown;
}

TEST(SigpipeTest, SendingToAClosedPeerIsAnErrorNotASignal) {
  SocketPair pair;
  ASSERT_EQ(suppress_sigpipe_on_socket(pair.mine.get()), 0);
  pair.peer.reset();
  // Clearing errno ensures that EPIPE comes from this send.
  errno = 0;
  // SIGPIPE's default action would end the test process, so reaching the errno check shows the
  // signal was suppressed.
  EXPECT_EQ(::send(pair.mine.get(), "x", 1, send_flags()), -1);
  EXPECT_EQ(errno, EPIPE);
}

TEST(SigpipeTest, IgnoreSigpipeIgnoresTheSignalForTheProcess) {
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGPIPE, nullptr, &previous), 0);
  ignore_sigpipe();
  struct sigaction now {};
  ASSERT_EQ(sigaction(SIGPIPE, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  // Restores the earlier action so later tests start with the disposition they had.
  sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace
}  // namespace bridge
