/*
 * Hands out the lines of a descriptor as views into one buffer, kept as offsets with begin_ <=
 * scanned_ <= end_ <= capacity_. take_buffered_line searches only the unscanned bytes, and
 * read_more makes room and reads once. The next_line forms alternate the two, the deadline form
 * polling before each read.
 */
#include "harness/line_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace bridge::harness {

LineReader::LineReader(int fd, std::size_t capacity) : fd_(fd) { grow(capacity); }

void LineReader::reserve(std::size_t capacity) {
  if (capacity > capacity_) grow(capacity);
}

void LineReader::grow(std::size_t capacity) {
  auto larger = std::make_unique_for_overwrite<char[]>(capacity);
  // Only the bytes not yet handed out move. Shifting all three offsets by begin_ keeps the
  // searched bytes marked as searched.
  if (end_ > begin_) std::memcpy(larger.get(), buffer_.get() + begin_, end_ - begin_);
  end_ -= begin_;
  scanned_ -= begin_;
  begin_ = 0;
  buffer_ = std::move(larger);
  capacity_ = capacity;
}

std::optional<std::string_view> LineReader::take_buffered_line() {
  const void* found = std::memchr(buffer_.get() + scanned_, '\n', end_ - scanned_);
  if (found == nullptr) {
    // With no line feed, every byte so far has been searched, so the next search starts at the
    // newly read bytes.
    scanned_ = end_;
    return std::nullopt;
  }
  const std::size_t line_end = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.get());
  const std::string_view line(buffer_.get() + begin_, line_end - begin_);
  // Example: "ab\ncd" from offset 0 finds the feed at 2, hands out "ab" and leaves begin_ and
  // scanned_ at 3.
  begin_ = scanned_ = line_end + 1;
  if (begin_ == end_) begin_ = scanned_ = end_ = 0;  // the buffer is empty: start again at its front
  return line;
}

bool LineReader::read_more() {
  // A full buffer first reclaims the space of lines already handed out. Only when the whole buffer
  // is one unfinished line does it double, for example from 64 KiB to 128 KiB.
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
  for (;;) {
    const ssize_t count = ::read(fd_, buffer_.get() + end_, capacity_ - end_);
    if (count < 0 && errno == EINTR) continue;
    // No new bytes yet: true, so the caller searches again and reads again.
    if (count < 0 && errno == EAGAIN) return true;  // a non-blocking descriptor with nothing yet
    // Bytes after the last line feed are never handed out once ended_ is set.
    if (count <= 0) {
      ended_ = true;
      return false;
    }
    end_ += static_cast<std::size_t>(count);
    return true;
  }
}

std::optional<std::string_view> LineReader::next_line() {
  for (;;) {
    if (auto line = take_buffered_line()) return line;
    if (ended_ || fd_ < 0 || !read_more()) return std::nullopt;
  }
}

std::optional<std::string_view> LineReader::next_line(const Deadline& deadline) {
  for (;;) {
    if (auto line = take_buffered_line()) return line;
    if (ended_ || fd_ < 0) return std::nullopt;
    pollfd waiting{fd_, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, deadline.remaining_ms());
    if (ready < 0 && errno == EINTR) continue;
    // A timeout leaves ended_ unset, so a later call can still receive the line.
    if (ready <= 0) return std::nullopt;
    if (!read_more()) return std::nullopt;
  }
}

bool LineReader::skip_until_containing(std::string_view text, const Deadline& deadline) {
  while (const auto line = next_line(deadline)) {
    if (line->find(text) != std::string_view::npos) return true;
  }
  return false;
}

bool LineReader::wait_for_input(std::chrono::milliseconds timeout) {
  // Buffered bytes count even when they hold no complete line yet.
  if (end_ > begin_) return true;
  if (fd_ < 0) return false;
  const Deadline deadline(timeout);
  for (;;) {
    pollfd waiting{fd_, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, deadline.remaining_ms());
    if (ready < 0 && errno == EINTR) continue;
    // A hang-up without readable data counts as no input.
    return ready > 0 && (waiting.revents & POLLIN) != 0;
  }
}

}  // namespace bridge::harness
