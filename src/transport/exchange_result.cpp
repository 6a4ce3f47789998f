#include "transport/exchange_result.h"

#include <cstring>

namespace bridge {
namespace {

// strerror_r comes in two shapes: the GNU one returns the text (which may or
// may not live in the buffer), the POSIX one fills the buffer and returns 0.
[[maybe_unused]] const char* error_description(const char* gnu_result, const char* /*buffer*/) {
  return gnu_result;
}
[[maybe_unused]] const char* error_description(int posix_result, const char* buffer) {
  return posix_result == 0 ? buffer : "Unknown error";
}

}  // namespace

std::string os_error_text(int error_number) {
  char buffer[256] = {};
  // strerror itself is not thread-safe; exchanges run on many threads.
  const char* description = error_description(strerror_r(error_number, buffer, sizeof buffer), buffer);
  std::string text = description;
  text += " (os error ";
  text += std::to_string(error_number);
  text += ')';
  return text;
}

}  // namespace bridge
