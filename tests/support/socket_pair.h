// SocketPair: two connected local stream sockets (close-on-exec), for tests
// that feed a reader or watch the other side of a connection without a
// network server. `mine` is the end under test, `peer` the other one.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "base/unique_fd.h"

namespace bridge::testing {

struct SocketPair {
  SocketPair() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
      ADD_FAILURE() << "socketpair failed";
      return;
    }
    mine.reset(ends[0]);
    peer.reset(ends[1]);
    ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
  }
  UniqueFd mine;
  UniqueFd peer;
};

}  // namespace bridge::testing
