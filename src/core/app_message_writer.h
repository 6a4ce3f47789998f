// The rule that turns a message text from the application into the line the
// client gets; forward_to_app applies it to every message. Every line on
// standard output must be one JSON-RPC message, but an event stream can deliver an empty text (a bare "data:" priming event) or a
// text spread over several data lines. Such texts are made safe here:
//   - empty or white-space-only texts are not written;
//   - a text holding a line feed or carriage return is written as its compact
//     JSON (member order and number texts kept) when it parses, else dropped;
//   - every other text is written unchanged, JSON or not.
#pragma once

#include <optional>
#include <string>

namespace bridge {

// The line for `text` (the text itself in the usual case, moved, not
// copied), or nothing when no line is written for it.
std::optional<std::string> app_message_line(std::string text);

}  // namespace bridge
