// read_reply_shape: what the bridge needs to know of one message text from
// the application, from one pass over its top level: whether it is a request
// or notification (a "method" member), a result, an error, and its id.
//
// Id filling and the check that a request got its response both ask this of
// every message, large tool results included, so the pass builds nothing:
// member values are skipped with skip_json_value (strings at vector speed),
// and only the id's text is kept, as a view into the message.
//
// Pure function; any thread.
#pragma once

#include <optional>
#include <string_view>

namespace bridge {

struct ReplyShape {
  enum class Id { Missing, Null, Other };
  enum class Error { Missing, Object, Other };

  // A request or notification. Such a text is never a response and never
  // filled, so the pass stops at its "method" member and nothing after it
  // is read (the text may not even be JSON).
  bool has_method = false;
  bool has_result = false;
  Error error = Error::Missing;
  Id id = Id::Missing;
  std::string_view id_text;  // Id::Other: the id's text as written

  // An error reply whose id the bridge fills in: an "error" member, no
  // "method", and an id that is missing or null.
  bool is_idless_error() const { return !has_method && error != Error::Missing && id != Id::Other; }
};

// The shape of `text` when it is one JSON object exactly as parse_json reads
// it (or starts as one up to a "method" member); the last member of each name
// counts, as with find_member. Nothing when the text is not such an object,
// or when a key is written with an escape (it could spell any name): only a
// parse can tell then.
std::optional<ReplyShape> read_reply_shape(std::string_view text);

}  // namespace bridge
