// Reading and decoding the application's HTTP/1.1 response: status line,
// headers, the four body framings (chunked, content length, none for 202/204,
// until close), JSON bodies and event streams.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>

#include "platform/unique_fd.h"
#include "transport/exchange_result.h"
#include "transport/message_sink.h"

namespace bridge {

class CancelHandle;

inline constexpr std::size_t kReaderBufferSize = 8192;
inline constexpr std::size_t kBodyBlockSize = 65536;

// A buffered reader over a connected socket it owns. All receives go through
// `receive`, so with a handle an expired receive timeout is retried until the
// handle is cancelled.
class ResponseReader {
 public:
  ResponseReader(UniqueFd socket, const CancelHandle* handle);

  struct Line {
    enum class Kind { Text, EndOfStream, Failed } kind;
    std::string text;  // Text: decoded, trailing CR/LF removed
    ExchangeError error;  // Failed: Cancelled or Failed with the system text
  };
  Line read_line();

  // Between 1 and `max` bytes into `block`; 0 at end of stream; -1 on a
  // receive failure (`last_error()` tells which, `cancelled()` whether the
  // failure was a noticed cancellation).
  ssize_t read_some(char* block, std::size_t max);
  int last_error() const { return last_error_; }
  bool cancelled() const { return cancelled_; }

 private:
  UniqueFd socket_;
  const CancelHandle* handle_;
  char buffer_[kReaderBufferSize];
  std::size_t position_ = 0;
  std::size_t fill_ = 0;
  int last_error_ = 0;
  bool cancelled_ = false;
};

ExchangeResult read_response(ResponseReader& reader, const CancelHandle* handle, MessageSink& sink);

}  // namespace bridge
