// The reading end of the client's pipe. The main thread reads standard input
// line by line, answers lines that are not JSON objects, starts one detached
// worker per request (registered in `in_flight` first, so a cancellation read
// right after it always finds it), carries out cancellations itself, and
// passes other notifications to threads of their own. It never waits for the
// application.
//
// Bounds: at most config.max_in_flight requests are worked on at once (one
// more is answered at once as busy; a worker that cannot be started answers
// its request with the system's error), and as many notifications (one more
// waits). A line longer than config.max_message_bytes is skipped and
// answered as a parse error. At the end of input every request in flight is
// cancelled, a line that is being written is finished (within a few
// seconds), and the process exits with status 0.
#pragma once

#include <memory>
#include <string>

#include "core/state.h"

namespace bridge {

// Reads `input_fd` to its end, handling every line; then cancels everything
// in flight and ends the process with status 0. Never returns.
[[noreturn]] void message_loop(const std::shared_ptr<BridgeState>& state, int input_fd);

// Reads `input_fd` to its end, handling every line, and cancels everything
// in flight; returns when the input has ended (tests and fuzzing).
void read_messages(const std::shared_ptr<BridgeState>& state, int input_fd);

// Classifies one line (raw bytes, line feed included) and acts on it.
void handle_line(const std::shared_ptr<BridgeState>& state, std::string line);

// Cancels every request in flight (the entries stay); how many there were.
std::size_t cancel_all_in_flight(BridgeState& state);

}  // namespace bridge
