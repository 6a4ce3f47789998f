// EventStreamDecoder: turns the bytes of a text/event-stream body, split
// anywhere, into one message text per event (its "data:" lines joined with
// LF), delivered as soon as the event's closing empty line arrives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "transport/message_sink.h"

namespace bridge {

class EventStreamDecoder {
 public:
  void feed(std::string_view bytes, MessageSink& sink);
  // End of the body: a last line without its line end is processed, and an
  // event that lacks its closing empty line is still delivered.
  void finish(MessageSink& sink);

 private:
  std::string partial_line_;
  std::vector<std::string> pending_data_;
};

}  // namespace bridge
