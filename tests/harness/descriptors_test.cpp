// The harness's descriptors: close-on-exec everywhere, and connections taken
// from a non-blocking listener in blocking mode (macOS would otherwise hand
// them out non-blocking, and a fixture's plain recv would fail at once).
#include "harness/descriptors.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "harness/loopback.h"

namespace bridge::harness {
namespace {

bool close_on_exec(int fd) { return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }
bool nonblocking(int fd) { return (::fcntl(fd, F_GETFL) & O_NONBLOCK) != 0; }

TEST(DescriptorsTest, PipeEndsAreCloseOnExec) {
  UniqueFd read_end;
  UniqueFd write_end;
  ASSERT_TRUE(open_pipe(read_end, write_end));
  EXPECT_TRUE(close_on_exec(read_end.get()));
  EXPECT_TRUE(close_on_exec(write_end.get()));
}

TEST(DescriptorsTest, ConnectionFromANonBlockingListenerIsBlockingAndCloseOnExec) {
  UniqueFd listener = open_tcp_socket(/*nonblocking=*/true);
  ASSERT_TRUE(listener);
  EXPECT_TRUE(close_on_exec(listener.get()));
  EXPECT_TRUE(nonblocking(listener.get()));
  const auto port = bind_to_loopback(listener.get());
  ASSERT_TRUE(port);
  ASSERT_EQ(::listen(listener.get(), 1), 0);

  EXPECT_FALSE(accept_connection(listener.get())) << "nothing is waiting yet";
  const UniqueFd client = connect_to_loopback(*port);
  ASSERT_TRUE(client);
  pollfd waiting{listener.get(), POLLIN, 0};
  ASSERT_EQ(::poll(&waiting, 1, 20000), 1);
  UniqueFd connection = accept_connection(listener.get());
  ASSERT_TRUE(connection);
  EXPECT_TRUE(close_on_exec(connection.get()));
  EXPECT_FALSE(nonblocking(connection.get()));
}

}  // namespace
}  // namespace bridge::harness
