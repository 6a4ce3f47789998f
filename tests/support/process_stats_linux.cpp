// Linux: every figure comes from /proc/PID.
#include "support/process_stats.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

namespace bridge::testing {
namespace {

std::string proc_path(pid_t pid, const char* entry) { return "/proc/" + std::to_string(pid) + "/" + entry; }

// The number after `field` ("VmRSS:") in /proc/PID/status.
std::optional<std::size_t> status_field(pid_t pid, const std::string& field) {
  std::ifstream status(proc_path(pid, "status"));
  for (std::string line; std::getline(status, line);) {
    // Matches by prefix, so the field passed must include its colon to tell it apart from longer
    // names.
    if (line.compare(0, field.size(), field) == 0) {
      // strtoull skips the whitespace after the colon and stops at the unit, so "VmRSS:    1234
      // kB" gives 1234.
      return static_cast<std::size_t>(std::strtoull(line.c_str() + field.size(), nullptr, 10));
    }
  }
  // A missing field and a status file that cannot be opened, as when the process is gone, both
  // give nothing.
  return std::nullopt;
}

// A /proc file of NUL-separated strings (cmdline, environ); nothing when it
// cannot be opened.
std::optional<std::vector<std::string>> string_list(pid_t pid, const char* entry) {
  std::ifstream file(proc_path(pid, entry), std::ios::binary);
  if (!file) return std::nullopt;
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> strings;
  std::size_t start = 0;
  // "a\0b\0" gives {"a", "b"}: the final NUL ends the last string without adding an empty one. A
  // last string that has no NUL is still kept. An empty file gives an empty list, not nothing.
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    strings.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return strings;
}

}  // namespace

std::optional<std::vector<int>> open_descriptors(pid_t pid) {
  DIR* directory = ::opendir(proc_path(pid, "fd").c_str());
  if (directory == nullptr) return std::nullopt;
  // When this process lists itself, opendir holds a descriptor that appears in the listing. Its
  // number is left out so that counts compare without it.
  const int own = pid == ::getpid() ? ::dirfd(directory) : -1;
  std::vector<int> descriptors;
  while (const dirent* entry = ::readdir(directory)) {
    // Skips the "." and ".." entries.
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd != own) descriptors.push_back(fd);
  }
  ::closedir(directory);
  return descriptors;
}

std::optional<std::size_t> open_descriptor_count(pid_t pid) {
  const auto descriptors = open_descriptors(pid);
  if (!descriptors) return std::nullopt;
  return descriptors->size();
}

// /proc/PID/fd/N links to "socket:[INODE]" for a socket.
std::optional<std::vector<int>> open_sockets(pid_t pid) {
  auto descriptors = open_descriptors(pid);
  if (!descriptors) return std::nullopt;
  std::vector<int> sockets;
  for (const int fd : *descriptors) {
    char target[64] = {};
    const std::string link = proc_path(pid, "fd/") + std::to_string(fd);
    // readlink does not add a terminating NUL. The zeroed buffer and the size minus one keep the
    // target terminated. A descriptor that closes between the listing and readlink fails here and
    // is skipped.
    if (::readlink(link.c_str(), target, sizeof target - 1) < 0) continue;
    if (std::string_view(target).substr(0, 7) == "socket:") sockets.push_back(fd);
  }
  return sockets;
}

std::optional<std::size_t> resident_kib(pid_t pid) { return status_field(pid, "VmRSS:"); }

std::optional<std::size_t> thread_count(pid_t pid) { return status_field(pid, "Threads:"); }

std::optional<std::vector<std::string>> environment_of(pid_t pid) { return string_list(pid, "environ"); }

std::optional<std::vector<ChildProcess>> children_of(pid_t pid) {
  DIR* directory = ::opendir("/proc");
  if (directory == nullptr) return std::nullopt;
  std::vector<ChildProcess> children;
  while (const dirent* entry = ::readdir(directory)) {
    char* end = nullptr;
    const long candidate = std::strtol(entry->d_name, &end, 10);
    // Only names made entirely of digits are process directories.
    if (end == entry->d_name || *end != '\0') continue;
    std::ifstream stat(proc_path(static_cast<pid_t>(candidate), "stat"));
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "PID (NAME) STATE PPID ...": the name may hold spaces and parentheses.
    const std::size_t close = line.rfind(')');
    // At least the state, a space and one parent digit must follow ") ", which substr(close + 2)
    // then skips.
    if (close == std::string::npos || close + 4 >= line.size()) continue;
    std::istringstream rest(line.substr(close + 2));
    ChildProcess child;
    long parent = 0;
    rest >> child.state >> parent;
    if (parent != pid) continue;
    child.pid = static_cast<pid_t>(candidate);
    // A child that exits meanwhile is still listed, with an empty argv.
    child.argv = string_list(child.pid, "cmdline").value_or(std::vector<std::string>{});
    children.push_back(std::move(child));
  }
  ::closedir(directory);
  return children;
}

}  // namespace bridge::testing
