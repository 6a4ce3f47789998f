// glibc: a fixed mapping threshold (which also stops the trim threshold from
// following it). Other C libraries on Linux are left as they are.
#ifndef __APPLE__

#include "platform/allocator.h"

#include <cstdlib>  // defines __GLIBC__ when the C library is glibc

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace bridge {

void tune_allocator_for_large_buffers() {
#ifdef __GLIBC__
  // glibc's own starting value, now fixed: buffers of 128 KiB and more are
  // mapped on their own and unmapped when freed.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

}  // namespace bridge

#endif  // !__APPLE__
