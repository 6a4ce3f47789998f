#include "transport/event_stream_decoder.h"

#include <cstring>
#include <utility>

#include "json/utf8.h"
#include "transport/growing_append.h"

namespace bridge {
namespace {

constexpr std::string_view kDataField = "data:";

// The length of `line` without its trailing run of CR and LF bytes (a lone
// CR inside a line does not end it).
std::size_t content_length(std::string_view line) {
  const std::size_t kept = line.find_last_not_of("\r\n");
  return kept == std::string_view::npos ? 0 : kept + 1;
}

// Where the value of a "data:" line starts (after the colon and one space),
// or npos for every other line. "data:" is ASCII, so testing the raw bytes
// gives the same answer as testing the decoded line.
std::size_t data_value_offset(std::string_view line) {
  if (line.substr(0, kDataField.size()) != kDataField) return std::string_view::npos;
  const std::size_t offset = kDataField.size();
  return offset < line.size() && line[offset] == ' ' ? offset + 1 : offset;
}

}  // namespace

bool EventStreamDecoder::feed(std::string_view bytes, MessageSink& sink) {
  if (overflowed_) return false;
  while (!bytes.empty()) {
    const void* line_feed = std::memchr(bytes.data(), '\n', bytes.size());
    if (line_feed == nullptr) {
      keep_partial_line(bytes);
      return !over_limit();
    }
    const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(line_feed) - bytes.data()) + 1;
    if (partial_line_.empty() && !partial_is_data_value_) {
      handle_line(bytes.substr(0, length), sink);
    } else {
      append_growing(partial_line_, bytes.substr(0, length));
      handle_buffered_line(sink);
    }
    if (over_limit()) return false;
    bytes.remove_prefix(length);
  }
  return true;
}

bool EventStreamDecoder::over_limit() {
  if (pending_bytes_ + partial_line_.size() <= max_event_bytes_) return false;
  overflowed_ = true;
  partial_line_ = std::string();
  pending_data_.clear();
  pending_bytes_ = 0;
  return true;
}

void EventStreamDecoder::keep_data(std::string value) {
  make_valid_utf8(value);
  pending_bytes_ += value.size() + (pending_data_.empty() ? 0 : 1);
  pending_data_.push_back(std::move(value));
}

void EventStreamDecoder::keep_partial_line(std::string_view bytes) {
  if (partial_line_.empty() && !partial_is_data_value_ && bytes.size() > kDataField.size()) {
    // A data line that starts here and ends in a later block: keep only its
    // value, so that a long value is never moved again. (Trailing CR and LF
    // bytes are dropped later, which gives the same value.)
    const std::size_t value = data_value_offset(bytes);
    if (value != std::string_view::npos) {
      partial_is_data_value_ = true;
      bytes.remove_prefix(value);
    }
  }
  append_growing(partial_line_, bytes);
}

void EventStreamDecoder::finish(MessageSink& sink) {
  if (overflowed_) return;
  if ((!partial_line_.empty() || partial_is_data_value_) && !feed("\n", sink)) return;
  deliver_event(sink);
}

void EventStreamDecoder::handle_line(std::string_view line, MessageSink& sink) {
  line = line.substr(0, content_length(line));
  if (line.empty()) {
    deliver_event(sink);
    return;
  }
  const std::size_t value = data_value_offset(line);
  if (value == std::string_view::npos) return;
  keep_data(std::string(line.substr(value)));
}

void EventStreamDecoder::handle_buffered_line(MessageSink& sink) {
  // The line becomes the value in place: a long line is not copied again.
  std::string line = std::move(partial_line_);
  partial_line_ = std::string();
  line.resize(content_length(line));
  if (std::exchange(partial_is_data_value_, false)) {
    keep_data(std::move(line));
    return;
  }
  if (line.empty()) {
    deliver_event(sink);
    return;
  }
  const std::size_t value = data_value_offset(line);
  if (value == std::string_view::npos) return;
  line.erase(0, value);
  keep_data(std::move(line));
}

void EventStreamDecoder::deliver_event(MessageSink& sink) {
  if (pending_data_.empty()) return;
  std::string text = std::move(pending_data_.front());
  for (std::size_t i = 1; i < pending_data_.size(); ++i) {
    text += '\n';
    text += pending_data_[i];
  }
  pending_data_.clear();
  pending_bytes_ = 0;
  sink.deliver(std::move(text));
}

}  // namespace bridge
