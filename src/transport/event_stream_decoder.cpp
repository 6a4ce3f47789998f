#include "transport/event_stream_decoder.h"

#include <cstring>

#include "json/utf8.h"

namespace bridge {
namespace {

constexpr std::string_view kDataField = "data:";

// `line` without its trailing run of CR and LF bytes (a lone CR inside a line
// does not end it).
std::string_view without_line_end(std::string_view line) {
  const std::size_t kept = line.find_last_not_of("\r\n");
  return kept == std::string_view::npos ? std::string_view() : line.substr(0, kept + 1);
}

}  // namespace

void EventStreamDecoder::feed(std::string_view bytes, MessageSink& sink) {
  while (!bytes.empty()) {
    const void* line_feed = std::memchr(bytes.data(), '\n', bytes.size());
    if (line_feed == nullptr) {
      partial_line_.append(bytes);
      return;
    }
    const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(line_feed) - bytes.data()) + 1;
    if (partial_line_.empty()) {
      handle_line(bytes.substr(0, length), sink);  // whole line in this block: no copy
    } else {
      partial_line_.append(bytes.data(), length);
      handle_line(partial_line_, sink);
      partial_line_.clear();
    }
    bytes.remove_prefix(length);
  }
}

void EventStreamDecoder::finish(MessageSink& sink) {
  if (!partial_line_.empty()) feed("\n", sink);
  deliver_event(sink);
}

void EventStreamDecoder::handle_line(std::string_view line, MessageSink& sink) {
  line = without_line_end(line);
  if (line.empty()) {
    deliver_event(sink);
    return;
  }
  // "data:" is ASCII, so testing the raw bytes gives the same answer as
  // testing the decoded line; only the kept value needs decoding.
  if (line.substr(0, kDataField.size()) != kDataField) return;
  std::string_view value = line.substr(kDataField.size());
  if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  make_valid_utf8(pending_data_.emplace_back(value));
}

void EventStreamDecoder::deliver_event(MessageSink& sink) {
  if (pending_data_.empty()) return;
  std::string text = std::move(pending_data_.front());
  for (std::size_t i = 1; i < pending_data_.size(); ++i) {
    text += '\n';
    text += pending_data_[i];
  }
  pending_data_.clear();
  sink.deliver(std::move(text));
}

}  // namespace bridge
