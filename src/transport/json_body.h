// json_body_messages: the message texts of a JSON reply body. A top-level
// array gives one text per element, any other value one text; each text is
// exactly what write_json (sort_keys off) writes for the value that
// parse_json reads, so a reply passes through compact and unchanged.
//
// It gets there in one pass over the text without building values, which
// keeps large replies fast: white space is dropped and everything else is
// copied, except the rarer escapes and number forms, which are handed to
// parse_json and write_json themselves so that their rules live in one place.
// Nothing is copied as long as the text is already compact.
// Pure function; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bridge {

// Nothing when `body` is not one JSON text that parse_json accepts.
std::optional<std::vector<std::string>> json_body_messages(std::string_view body);
// The same texts; a body that is one value already written compactly (the
// usual case, and the one that matters for large replies) becomes the one
// text as it is, without a copy, and `body` is left empty. On failure `body`
// is left as it was.
std::optional<std::vector<std::string>> take_json_body_messages(std::string& body);

}  // namespace bridge
