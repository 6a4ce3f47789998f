// EventStreamDecoder: turns the bytes of a text/event-stream body, split
// anywhere, into one message text per event: the event's "data:" lines joined
// with LF, handed to the sink as soon as the event's closing empty line
// arrives. Every other line (comments, event, id and retry fields) is skipped.
//
// Time and memory stay proportional to the bytes fed, however they are split:
// each byte is searched for a line feed once, a line that fits in one block
// is read where it lies, and a line gathered across blocks becomes its value
// in place. One decoder serves one response on one thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "transport/message_sink.h"

namespace bridge {

class EventStreamDecoder {
 public:
  // `max_event_bytes` bounds what one event may hold: its data lines
  // together, and any line while it is still incomplete.
  explicit EventStreamDecoder(std::uint64_t max_event_bytes = UINT64_MAX) : max_event_bytes_(max_event_bytes) {}

  // Decodes every complete line in `bytes` (after the partial line kept from
  // earlier calls) and keeps the rest for the next call. False, with the
  // event dropped, once an event or a line grows past the limit; the
  // decoder takes nothing more after that.
  [[nodiscard]] bool feed(std::string_view bytes, MessageSink& sink);
  // End of the body: a last line without its line end is processed, and an
  // event that lacks its closing empty line is still delivered.
  void finish(MessageSink& sink);

 private:
  // A complete line, LF included, still in the caller's bytes.
  void handle_line(std::string_view line, MessageSink& sink);
  // The complete line gathered in partial_line_.
  void handle_buffered_line(MessageSink& sink);
  // Keeps the start of a line that does not end in this block.
  void keep_partial_line(std::string_view bytes);
  void deliver_event(MessageSink& sink);
  void keep_data(std::string value);
  // Past the limit: everything held is dropped.
  bool over_limit();

  std::string partial_line_;  // bytes after the last LF seen
  bool partial_is_data_value_ = false;  // partial_line_ holds a data line without its "data:" prefix
  std::vector<std::string> pending_data_;  // data lines of the current event
  std::uint64_t pending_bytes_ = 0;         // their bytes, with a line feed between each two
  std::uint64_t max_event_bytes_;
  bool overflowed_ = false;
};

}  // namespace bridge
