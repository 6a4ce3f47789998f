// receive: the one receive call of every exchange.
//
// A cancellable request's socket carries a 250 ms receive timeout. When it
// expires (EAGAIN or ETIMEDOUT) and the request has not been cancelled, the
// receive simply starts again, so the request waits for the application as
// long as it takes yet notices a cancellation within 250 ms. Without a handle
// an expired timeout is an ordinary error. Interrupted calls are repeated.
// Runs on the exchange's thread; the handle is only read.
#pragma once

#include <cstddef>

namespace bridge {

class CancelHandle;

struct ReceiveResult {
  enum class Kind { Data, EndOfStream, Error, Cancelled };
  Kind kind;
  std::size_t bytes = 0;  // Data only: how many bytes arrived (at least 1)
  int error = 0;          // Error only: the errno value
};

ReceiveResult receive(int fd, char* buffer, std::size_t capacity, const CancelHandle* handle);

}  // namespace bridge
