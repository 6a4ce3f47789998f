// macOS has no MSG_NOSIGNAL: each socket is marked SO_NOSIGPIPE instead.
#ifdef __APPLE__

#include "platform/sigpipe.h"

#include <signal.h>
#include <sys/socket.h>

#include <cerrno>

namespace bridge {

void ignore_sigpipe() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

int suppress_sigpipe_on_socket(int fd) {
  const int one = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one) != 0) return errno;
  return 0;
}

int send_flags() { return 0; }

}  // namespace bridge

#endif  // __APPLE__
