// EventStreamDecoder: turns the bytes of a text/event-stream body, split
// anywhere, into one message text per event: the event's "data:" lines joined
// with LF, handed to the sink as soon as the event's closing empty line
// arrives. Every other line (comments, event, id and retry fields) is skipped.
//
// Time and memory stay proportional to the bytes fed, however they are split:
// each byte is searched for a line feed once, and a line is copied out only
// when it is complete. One decoder serves one response on one thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "transport/message_sink.h"

namespace bridge {

class EventStreamDecoder {
 public:
  // Decodes every complete line in `bytes` (after the partial line kept from
  // earlier calls) and keeps the rest for the next call.
  void feed(std::string_view bytes, MessageSink& sink);
  // End of the body: a last line without its line end is processed, and an
  // event that lacks its closing empty line is still delivered.
  void finish(MessageSink& sink);

 private:
  void handle_line(std::string_view line, MessageSink& sink);
  void deliver_event(MessageSink& sink);

  std::string partial_line_;  // bytes after the last LF seen
  std::vector<std::string> pending_data_;  // data lines of the current event
};

}  // namespace bridge
