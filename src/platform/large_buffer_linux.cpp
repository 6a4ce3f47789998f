// Linux: transparent huge pages for the whole pages inside the buffer, when
// the system hands them out on request (a failure changes nothing).
#ifndef __APPLE__

#include "platform/large_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace bridge {

void advise_large_buffer(void* data, std::size_t capacity) {
#ifdef MADV_HUGEPAGE
  if (capacity < kLargeBufferSize) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (start + page - 1) & ~(page - 1);
  const std::uintptr_t end = (start + capacity) & ~(page - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)capacity;
#endif
}

}  // namespace bridge

#endif  // !__APPLE__
