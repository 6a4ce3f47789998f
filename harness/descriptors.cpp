/*
 * Makes pipes and sockets for the harness, each marked close-on-exec right after it is made. Every
 * function reports failure as false or an empty UniqueFd, and a descriptor already made is closed
 * by its UniqueFd when a later step fails.
 */
#include "harness/descriptors.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace bridge::harness {
namespace {

bool set_close_on_exec(int fd) { return ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0; }

}  // namespace

bool set_nonblocking(int fd, bool nonblocking) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  const int wanted = nonblocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  // When the flag is already as asked, the second fcntl call is skipped and the result is true.
  return wanted == flags || ::fcntl(fd, F_SETFL, wanted) == 0;
}

bool open_pipe(UniqueFd& read_end, UniqueFd& write_end) {
  int ends[2];
  if (::pipe(ends) != 0) return false;
  UniqueFd reading(ends[0]);
  UniqueFd writing(ends[1]);
  if (!set_close_on_exec(reading.get()) || !set_close_on_exec(writing.get())) return false;
  // The outputs are filled only after both ends are marked, so any failure leaves the caller's
  // read_end and write_end untouched.
  read_end = std::move(reading);
  write_end = std::move(writing);
  return true;
}

UniqueFd open_tcp_socket(bool nonblocking) {
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM, 0));
  if (!socket || !set_close_on_exec(socket.get())) return UniqueFd();
  if (nonblocking && !set_nonblocking(socket.get(), true)) return UniqueFd();
  return socket;
}

UniqueFd accept_connection(int listener) {
  for (;;) {
    UniqueFd connection(::accept(listener, nullptr, nullptr));
    // An interrupted accept is retried; any other failure gives an empty result.
    if (!connection && errno == EINTR) continue;
    if (!connection || !set_close_on_exec(connection.get()) || !set_nonblocking(connection.get(), false)) {
      return UniqueFd();
    }
    return connection;
  }
}

}  // namespace bridge::harness
