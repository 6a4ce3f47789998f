// macOS: the system allocator already serves large blocks from their own
// regions and returns them when they are freed; nothing to tune.
#ifdef __APPLE__

#include "platform/allocator.h"

namespace bridge {

void tune_allocator_for_large_buffers() {}

}  // namespace bridge

#endif  // __APPLE__
