// LineReader: the lines a process writes to a pipe, read the way an MCP
// client reads the bridge's standard output: large reads into one growing
// buffer, each byte searched for a line feed once. Lines are handed out as
// views into the buffer, valid until the next call.
//
// Reads block without a timeout (the benchmark's Watchdog bounds them); end
// of output where a line is expected fails the run. One thread per reader.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace bridge::bench {

class LineReader {
 public:
  explicit LineReader(int fd);

  // Makes room for lines of `capacity` bytes, so that a long line is read
  // without moving the buffer while it arrives.
  void reserve(std::size_t capacity);
  // The next line without its line feed.
  std::string_view next_line();

 private:
  void grow(std::size_t capacity);

  int fd_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;    // first byte not yet handed out
  std::size_t scanned_ = 0;  // bytes before this hold no line feed
  std::size_t end_ = 0;
};

}  // namespace bridge::bench
