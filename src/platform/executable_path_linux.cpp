// Linux: the executables of processes are the /proc/PID/exe links.
#ifndef __APPLE__

#include <string>

#include "platform/executable_path.h"
#include "platform/read_link.h"

namespace bridge {

std::optional<std::string> current_executable_path() { return read_link("/proc/self/exe"); }

std::optional<std::string> process_executable_path(pid_t pid) {
  return read_link("/proc/" + std::to_string(pid) + "/exe");
}

}  // namespace bridge

#endif  // !__APPLE__
