// The receive primitive of every exchange: one recv, retried while a
// cancellable request's 250 ms receive timeout expires and the request has
// not been cancelled.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace bridge {

class CancelHandle;

struct ReceiveResult {
  enum class Kind { Data, EndOfStream, Error, Cancelled };
  Kind kind;
  std::size_t bytes = 0;  // Data only
  int error = 0;          // Error only: the errno value
};

ReceiveResult receive(int fd, char* buffer, std::size_t capacity, const CancelHandle* handle);

}  // namespace bridge
