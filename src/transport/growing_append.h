// append_growing: appends to a text that may grow very long while it is
// received (a JSON body without a length, a data line spread over many
// blocks). The text grows geometrically, doubling at most, so that room
// reserved ahead never exceeds what has arrived: a reply that stops early
// (or an application that sends without end, until the size limit ends the
// exchange) never holds much more than it sent.
//
// The new room of a long text is advised as a large buffer
// (platform/large_buffer.h). Any thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/large_buffer.h"

namespace bridge {

// `final_size`, when known (an announced length), caps the growth: the text
// never reserves room it cannot use.
inline void append_growing(std::string& text, std::string_view bytes, std::size_t final_size = SIZE_MAX) {
  constexpr std::size_t kLongText = std::size_t{1} << 20;  // shorter texts grow as usual
  const std::size_t needed = text.size() + bytes.size();
  if (needed > text.capacity() && needed >= kLongText) {
    text.reserve(std::max(needed, std::min(2 * text.capacity(), final_size)));
    advise_large_buffer(text.data(), text.capacity());
  }
  text.append(bytes);
}

}  // namespace bridge
