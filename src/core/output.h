// The output channel: every line the bridge writes to its client, one whole
// line per hold of `output_lock`, written straight to the descriptor (nothing
// is buffered across lines). Write failures, a closed pipe included, are
// ignored: the caller is not told and the process goes on.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "json/value.h"

namespace bridge {

void write_line(BridgeState& state, std::string_view text);
// Each text and its line feed, in order, under one hold of `output_lock`;
// as many lines as possible per write. Empty texts give empty lines.
void write_lines(BridgeState& state, const std::vector<std::string>& texts);
// Waits until no line is being written, for at most `limit`, and keeps the
// output from then on: no further line starts. For the end of the process,
// so that a client never receives half a line. False when the wait ran out.
bool close_output(BridgeState& state, std::chrono::milliseconds limit);
// {"jsonrpc":"2.0","id":<id>,"result":<result>}; the bytes of the line.
std::size_t send_result(BridgeState& state, const JsonValue& id, JsonValue result);
// {"jsonrpc":"2.0","id":<id>,"error":{"code":<code>,"message":<message>}};
// the bytes of the line.
std::size_t send_error(BridgeState& state, const JsonValue& id, std::int64_t code, std::string_view message);

}  // namespace bridge
