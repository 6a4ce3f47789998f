// LineReader: the lines a process writes to a pipe, read the way an MCP
// client reads the bridge's standard output: large reads into one growing
// buffer, each byte searched for a line feed once. Lines are handed out as
// views into the buffer, valid until the next call.
//
// A read either waits without bound (the benchmark, where a poll before
// every read would be measured too and a watchdog bounds the run) or until a
// deadline (the tests and the demo, where a fault must end a wait rather
// than hang it). The descriptor stays its owner's; the reader only reads it.
// One thread per reader.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "harness/deadline.h"

namespace bridge::harness {

class LineReader {
 public:
  // Reads `fd` (-1: nothing to read) into a buffer of `capacity` bytes,
  // grown as longer lines arrive.
  explicit LineReader(int fd = -1, std::size_t capacity = 64 * 1024);

  // Makes room for lines of `capacity` bytes, so that a long line is read
  // without moving the buffer while it arrives.
  void reserve(std::size_t capacity);

  // The next line without its line feed, waiting as long as it takes;
  // nothing at the end of output or on a read error.
  std::optional<std::string_view> next_line();
  // The same, but nothing once `deadline` passes.
  std::optional<std::string_view> next_line(const Deadline& deadline);
  std::optional<std::string_view> next_line(std::chrono::milliseconds timeout) {
    return next_line(Deadline(timeout));
  }
  // Reads lines until one contains `text`; false at the end of output or
  // when `deadline` passes first.
  bool skip_until_containing(std::string_view text, const Deadline& deadline);

  // True once bytes are waiting to be handed out or read (nothing is
  // consumed); false when `timeout` passes first.
  bool wait_for_input(std::chrono::milliseconds timeout);
  // Whether the end of output (or a read error) has been met.
  bool ended() const { return ended_; }
  // Stops reading the descriptor (its owner is closing it); lines already
  // read are still handed out.
  void stop_reading() { fd_ = -1; }

 private:
  // The next complete line already in the buffer, if any.
  std::optional<std::string_view> take_buffered_line();
  // Makes room at the end of the buffer and reads once into it; false at
  // the end of output or on an error.
  bool read_more();
  void grow(std::size_t capacity);

  int fd_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;    // first byte not yet handed out
  std::size_t scanned_ = 0;  // bytes before this hold no line feed
  std::size_t end_ = 0;
  bool ended_ = false;
};

}  // namespace bridge::harness
