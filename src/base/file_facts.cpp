/*
 * Asks the file system about a path through stat and realpath, both of which follow symbolic
 * links.
 */
#include "base/file_facts.h"

#include <sys/stat.h>

#include <cstdlib>

namespace bridge {

bool is_regular_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string resolved_path(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string result(resolved);
  // realpath allocated this buffer with malloc.
  std::free(resolved);
  return result;
}

}  // namespace bridge
