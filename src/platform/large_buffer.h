// advise_large_buffer: tells the system that a freshly reserved buffer of
// many megabytes (a large reply being received) will be written from start
// to end and then read through several times. On Linux the buffer is backed
// by huge pages where the system offers them on request: a 16 MiB body then
// costs eight page faults instead of four thousand, and the passes over it
// miss the address cache less. Elsewhere, and where huge pages are not on
// offer, nothing happens. Only the room that is actually written takes memory
// either way (in steps of 2 MiB instead of 4 KiB).
//
// Any thread; the buffer's contents are not touched.
#pragma once

#include <cstddef>

namespace bridge {

// Buffers smaller than this are left alone.
inline constexpr std::size_t kLargeBufferSize = std::size_t{1} << 21;

void advise_large_buffer(void* data, std::size_t capacity);

}  // namespace bridge
