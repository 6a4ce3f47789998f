// Linux has no per-socket SO_NOSIGPIPE: each send carries MSG_NOSIGNAL.
#ifndef __APPLE__

#include "platform/sigpipe.h"

#include <signal.h>
#include <sys/socket.h>

namespace bridge {

void ignore_sigpipe() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

int suppress_sigpipe_on_socket(int /*fd*/) { return 0; }

int send_flags() { return MSG_NOSIGNAL; }

}  // namespace bridge

#endif  // __APPLE__
