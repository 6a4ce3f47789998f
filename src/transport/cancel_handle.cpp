#include "transport/cancel_handle.h"

#include <sys/socket.h>

namespace bridge {

void CancelHandle::register_socket(UniqueFd socket) {
  std::lock_guard<std::mutex> lock(mutex_);
  socket_ = std::move(socket);  // closes a descriptor left by an earlier exchange
}

void CancelHandle::shutdown_socket() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!socket_) return;
  // Shutting the duplicate down ends the connection for every descriptor of
  // it, so the exchange's own blocked receive returns at once.
  ::shutdown(socket_.get(), SHUT_RDWR);  // a failure changes nothing
  socket_.reset();
}

void CancelHandle::cancel() {
  cancelled_.store(true, std::memory_order_seq_cst);
  shutdown_socket();
}

}  // namespace bridge
