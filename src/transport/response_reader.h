// ResponseReader: the buffered reader over the connected socket of one
// exchange, and read_response, which decodes the application's HTTP/1.1
// response through it (read_response.cpp): status line, headers, the four
// body framings (chunked, content length, none for 202/204, until close),
// JSON bodies and event streams.
//
// A reader belongs to the thread of its exchange. The only state it shares is
// the CancelHandle, which it reads: all receives go through `receive`, so with
// a handle an expired receive timeout is retried until the handle is
// cancelled, and a `cancel` from another thread (which shuts the connection
// down) ends the next receive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/unique_fd.h"
#include "transport/exchange_result.h"
#include "transport/message_sink.h"
#include "transport/receive.h"

namespace bridge {

class CancelHandle;

inline constexpr std::size_t kReaderBufferSize = 8192;
inline constexpr std::size_t kBodyBlockSize = 65536;

class ResponseReader {
 public:
  // Owns `socket` and closes it when the reader goes.
  ResponseReader(UniqueFd socket, const CancelHandle* handle);
  ResponseReader(const ResponseReader&) = delete;
  ResponseReader& operator=(const ResponseReader&) = delete;

  enum class LineStatus { Line, EndOfStream, Failed, TooLong };
  struct [[nodiscard]] LineResult {
    LineStatus status;
    ExchangeError error;  // Failed only: Cancelled, or Failed with the system's text
  };

  // Reads up to and including the next LF into `line` (replacing its
  // content), drops the whole run of trailing CR and LF bytes and makes the
  // rest valid UTF-8 (U+FFFD for each invalid sequence). A last line that
  // the end of the stream cuts short is still a line; EndOfStream only when
  // the stream ends before any byte of the line. TooLong as soon as the line
  // holds more than `max_length` bytes (its line end included): the rest of
  // it is not read.
  LineResult read_line(std::string& line, std::uint64_t max_length = kNoMessageLimit);

  // Between 1 and `max` (at least 1) bytes into `block`, buffered bytes
  // first; EndOfStream at the end of the stream. When the buffer is empty and
  // `max` is at least the buffer's size, the bytes go straight into `block`.
  [[nodiscard]] ReceiveResult read_some(char* block, std::size_t max);

  // `sink` is flushed before every receive (read_response sets its sink).
  void flush_before_receiving(MessageSink* sink) { flushed_sink_ = sink; }

 private:
  ReceiveResult refill();
  ReceiveResult receive_into(char* block, std::size_t capacity);

  UniqueFd socket_;
  const CancelHandle* handle_;
  MessageSink* flushed_sink_ = nullptr;
  char buffer_[kReaderBufferSize];
  std::size_t position_ = 0;
  std::size_t fill_ = 0;
};

// Reads and decodes the whole response, delivering each JSON-RPC message text
// to `sink` as soon as it is complete. Never returns Unreachable. A header
// line, a chunk, a JSON body or an event longer than `max_message_bytes`
// ends the exchange with TooLarge as soon as that is known (an announced
// length at once), without reading the rest.
ExchangeResult read_response(ResponseReader& reader, const CancelHandle* handle, MessageSink& sink,
                             std::uint64_t max_message_bytes = kNoMessageLimit);

}  // namespace bridge
