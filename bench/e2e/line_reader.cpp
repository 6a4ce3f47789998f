/*
 * Splits the output of a pipe into lines held in one buffer. next_line scans only the bytes after
 * scanned_, and reads more when it finds no line feed. When the buffer is full it makes room by
 * sliding the unread bytes to the front, or by doubling the buffer when nothing has been handed
 * out yet.
 */
#include "line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support.h"

namespace bridge::bench {

// Starts with 1 MiB of room.
LineReader::LineReader(int fd) : fd_(fd) { grow(1 << 20); }

void LineReader::reserve(std::size_t capacity) {
  if (capacity > capacity_) grow(capacity);
}

void LineReader::grow(std::size_t capacity) {
  auto larger = std::make_unique_for_overwrite<char[]>(capacity);
  // Keeps only the bytes not yet handed out, and shifts the offsets to match.
  std::memcpy(larger.get(), buffer_.get() + begin_, end_ - begin_);
  end_ -= begin_;
  scanned_ -= begin_;
  begin_ = 0;
  buffer_ = std::move(larger);
  capacity_ = capacity;
}

std::string_view LineReader::next_line() {
  for (;;) {
    if (const void* found = std::memchr(buffer_.get() + scanned_, '\n', end_ - scanned_)) {
      const std::size_t line_end = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.get());
      const std::string_view line(buffer_.get() + begin_, line_end - begin_);
      begin_ = scanned_ = line_end + 1;
      // Once every byte has been handed out, the next read starts at the front again.
      if (begin_ == end_) begin_ = scanned_ = end_ = 0;  // the buffer is empty: start again at its front
      return line;
    }
    scanned_ = end_;
    // The buffer is full: sliding frees begin_ bytes, and otherwise the buffer doubles.
    if (end_ == capacity_) {
      if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        scanned_ -= begin_;
        begin_ = 0;
      } else {
        grow(capacity_ * 2);
      }
    }
    const ssize_t count = ::read(fd_, buffer_.get() + end_, capacity_ - end_);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) fail(std::string("read failed: ") + std::strerror(errno));
    if (count == 0) fail("the output ended where a line was expected");
    end_ += static_cast<std::size_t>(count);
  }
}

}  // namespace bridge::bench
