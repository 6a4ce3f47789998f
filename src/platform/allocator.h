// How the memory allocator treats the large buffers of big replies. A reply
// of many megabytes is received, checked and written in buffers of its own
// size; once it is written, that memory should go back to the system rather
// than stay with the process. glibc's allocator, left to itself, raises the
// size from which it maps buffers separately each time such a buffer is
// freed, so after one large reply the next ones come from the heap, which
// keeps up to twice their size after they are freed. Fixing that size keeps
// every large buffer separately mapped and returned when it is freed.
//
// Called once at start-up, before any other thread exists.
#pragma once

namespace bridge {

void tune_allocator_for_large_buffers();

}  // namespace bridge
