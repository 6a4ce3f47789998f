// append_growing: appends to a text that may grow very long while it is
// received (a JSON body without a length, a data line spread over many
// blocks). A long text grows in large steps: room that is reserved but never
// written costs address space, not memory, while every step copies the text
// and touches fresh pages. Eightfold steps instead of the usual twofold ones
// copy a 16 MiB text once instead of five times.
//
// The new room of a long text is advised as a large buffer
// (platform/large_buffer.h). Any thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/large_buffer.h"

namespace bridge {

inline void append_growing(std::string& text, std::string_view bytes) {
  constexpr std::size_t kLongText = std::size_t{1} << 20;  // shorter texts grow as usual
  constexpr std::size_t kLargeStepLimit = std::size_t{1} << 30;
  const std::size_t needed = text.size() + bytes.size();
  if (needed > text.capacity() && needed >= kLongText) {
    text.reserve(needed <= kLargeStepLimit / 8 ? needed * 8 : std::max(needed + needed / 2, 2 * text.capacity()));
    advise_large_buffer(text.data(), text.capacity());
  }
  text.append(bytes);
}

}  // namespace bridge
