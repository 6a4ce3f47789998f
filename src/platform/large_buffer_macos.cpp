// macOS: the system picks page sizes itself; nothing to advise.
#ifdef __APPLE__

#include "platform/large_buffer.h"

namespace bridge {

void advise_large_buffer(void*, std::size_t) {}

}  // namespace bridge

#endif  // __APPLE__
