// may_be_idless_error_reply: a quick look at the top level of a message text
// from the application, to tell whether id filling has to parse it at all.
//
// Only an object with an "error" member, no "method" member and an "id" that
// is missing or null gets the request's id; every other text passes on
// unchanged. The look walks the top-level members and skips their values
// (strings at vector speed, nested values by their brackets) without
// building anything, so a large tool result costs one fast pass instead of a
// parse. It answers true whenever it cannot be sure (a key written with an
// escape, a text that does not read as an object): the caller then parses,
// so the final answer is always the parser's.
//
// Pure function; any thread.
#pragma once

#include <string_view>

namespace bridge {

// False only when `text` is certainly not an object with an "error" member,
// no "method" member and a missing or null "id" (the last of each name
// counts, as with find_member).
bool may_be_idless_error_reply(std::string_view text);

}  // namespace bridge
