/*
 * Buffers socket bytes in an 8 KiB array for line reads and hands body bytes out through
 * read_some. position_ and fill_ mark the unread part of that buffer; both read paths drain it
 * before any new receive, so bytes are never reordered. Every receive first flushes the sink set
 * by flush_before_receiving, so messages held by the sink are written before the reader waits.
 */
#include "transport/response_reader.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "json/utf8.h"
#include "transport/cancel_handle.h"

namespace bridge {

ResponseReader::ResponseReader(UniqueFd socket, const CancelHandle* handle)
    : socket_(std::move(socket)), handle_(handle) {}

ReceiveResult ResponseReader::receive_into(char* block, std::size_t capacity) {
  // Messages delivered so far must not sit in the sink while the application is being waited for.
  if (flushed_sink_ != nullptr) flushed_sink_->flush();
  return receive(socket_.get(), block, capacity, handle_);
}

ReceiveResult ResponseReader::refill() {
  const ReceiveResult result = receive_into(buffer_, sizeof buffer_);
  position_ = 0;
  // A failed or ended receive leaves fill_ at 0, so position_ == fill_ still marks the buffer as
  // empty.
  fill_ = result.kind == ReceiveResult::Kind::Data ? result.bytes : 0;
  return result;
}

ResponseReader::LineResult ResponseReader::read_line(std::string& line, std::uint64_t max_length) {
  line.clear();
  for (;;) {
    if (position_ == fill_) {
      const ReceiveResult received = refill();
      if (received.kind == ReceiveResult::Kind::EndOfStream) {
        if (line.empty()) return {LineStatus::EndOfStream, {}};
        break;  // a last line without its line end
      }
      if (received.kind == ReceiveResult::Kind::Cancelled) return {LineStatus::Failed, ExchangeError::cancelled()};
      if (received.kind == ReceiveResult::Kind::Error) {
        // A cancel shuts the connection down, so an error seen once the handle is cancelled is
        // reported as a cancellation.
        const bool cancelled = handle_ != nullptr && handle_->is_cancelled();
        return {LineStatus::Failed,
                cancelled ? ExchangeError::cancelled() : ExchangeError::failed(os_error_text(received.error))};
      }
    }
    // Only the newly buffered bytes are searched, so a long line costs time
    // in proportion to its length however it arrives.
    const char* start = buffer_ + position_;
    const std::size_t available = fill_ - position_;
    const void* line_feed = std::memchr(start, '\n', available);
    const std::size_t take =
        line_feed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(line_feed) - start) + 1 : available;
    line.append(start, take);
    position_ += take;
    if (line.size() > max_length) return {LineStatus::TooLong, {}};
    if (line_feed != nullptr) break;
  }
  const std::size_t kept = line.find_last_not_of("\r\n");
  // A line of only CR LF becomes empty here, which read_head takes as the end of the head.
  line.resize(kept == std::string::npos ? 0 : kept + 1);
  make_valid_utf8(line);
  return {LineStatus::Line, {}};
}

ReceiveResult ResponseReader::read_some(char* block, std::size_t max) {
  assert(max > 0);
  if (position_ == fill_) {
    // Example: read_exactly asks for 65536 bytes while the buffer is empty, so they are received
    // straight into the caller's block without a copy.
    if (max >= sizeof buffer_) return receive_into(block, max);
    const ReceiveResult received = refill();
    if (received.kind != ReceiveResult::Kind::Data) return received;
  }
  const std::size_t count = std::min(max, fill_ - position_);
  std::memcpy(block, buffer_ + position_, count);
  position_ += count;
  return {ReceiveResult::Kind::Data, count, 0};
}

}  // namespace bridge
