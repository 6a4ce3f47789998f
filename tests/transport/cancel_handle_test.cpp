#include "transport/cancel_handle.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <memory>

#include "support/scripted_server.h"
#include "support/socket_pair.h"

namespace bridge {
namespace {

using testing::SocketPair;

// True when `fd` reaches the end of its stream (its other side was closed or
// shut down) within the test wait limit.
bool sees_end_of_stream(int fd) {
  pollfd entry{fd, POLLIN, 0};
  if (::poll(&entry, 1, static_cast<int>(std::chrono::milliseconds(testing::kWaitLimit).count())) != 1) return false;
  char byte;
  return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

TEST(CancelHandleTest, CancelShutsTheRegisteredSocketDown) {
  SocketPair pair;
  CancelHandle handle;
  handle.register_socket(std::move(pair.mine));
  EXPECT_FALSE(handle.is_cancelled());
  handle.cancel();
  EXPECT_TRUE(handle.is_cancelled());
  EXPECT_TRUE(sees_end_of_stream(pair.peer.get()));
  handle.cancel();  // a second call changes nothing
  EXPECT_TRUE(handle.is_cancelled());
}

TEST(CancelHandleTest, ShuttingDownTheDuplicateEndsTheConnectionForTheOriginal) {
  SocketPair pair;
  CancelHandle handle;
  handle.register_socket(UniqueFd(::fcntl(pair.mine.get(), F_DUPFD_CLOEXEC, 0)));
  handle.cancel();
  // The exchange's own descriptor is still open, yet its receive ends at once
  // and the peer sees the end too.
  EXPECT_TRUE(sees_end_of_stream(pair.mine.get()));
  EXPECT_TRUE(sees_end_of_stream(pair.peer.get()));
}

TEST(CancelHandleTest, RegisteringAgainClosesTheEarlierDescriptor) {
  SocketPair first;
  SocketPair second;
  CancelHandle handle;
  handle.register_socket(std::move(first.mine));
  handle.register_socket(std::move(second.mine));
  EXPECT_TRUE(sees_end_of_stream(first.peer.get()));
  handle.register_socket(UniqueFd());  // none: still closes what was there
  EXPECT_TRUE(sees_end_of_stream(second.peer.get()));
  EXPECT_FALSE(handle.is_cancelled());
}

TEST(CancelHandleTest, CancelOnAnEmptySlotOnlySetsTheFlag) {
  SocketPair pair;
  CancelHandle handle;
  handle.cancel();
  EXPECT_TRUE(handle.is_cancelled());
  // What an exchange does when it registers after the cancel.
  handle.register_socket(std::move(pair.mine));
  ASSERT_TRUE(handle.is_cancelled());
  handle.shutdown_socket();
  EXPECT_TRUE(sees_end_of_stream(pair.peer.get()));
}

TEST(CancelHandleTest, DroppingTheHandleClosesItsDescriptor) {
  SocketPair pair;
  auto handle = std::make_shared<CancelHandle>();
  handle->register_socket(std::move(pair.mine));
  handle.reset();
  EXPECT_TRUE(sees_end_of_stream(pair.peer.get()));
}

}  // namespace
}  // namespace bridge
