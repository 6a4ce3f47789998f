#include "support/process_stats.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace bridge::testing {
namespace {

std::string proc_path(pid_t pid, const char* entry) { return "/proc/" + std::to_string(pid) + "/" + entry; }

// The number after `field` ("VmRSS:") in /proc/PID/status.
std::optional<std::size_t> status_field(pid_t pid, const std::string& field) {
  std::ifstream status(proc_path(pid, "status"));
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, field.size(), field) == 0) {
      return static_cast<std::size_t>(std::strtoull(line.c_str() + field.size(), nullptr, 10));
    }
  }
  return std::nullopt;
}

std::vector<std::string> command_line(pid_t pid) {
  std::ifstream file(proc_path(pid, "cmdline"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> argv;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    argv.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return argv;
}

}  // namespace

std::optional<std::size_t> open_descriptor_count(pid_t pid) {
  DIR* directory = ::opendir(proc_path(pid, "fd").c_str());
  if (directory == nullptr) return std::nullopt;
  std::size_t count = 0;
  while (const dirent* entry = ::readdir(directory)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(directory);
  return count;
}

std::optional<std::size_t> resident_kib(pid_t pid) { return status_field(pid, "VmRSS:"); }

std::vector<ChildProcess> children_of(pid_t pid) {
  std::vector<ChildProcess> children;
  DIR* directory = ::opendir("/proc");
  if (directory == nullptr) return children;
  while (const dirent* entry = ::readdir(directory)) {
    char* end = nullptr;
    const long candidate = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0') continue;
    std::ifstream stat(proc_path(static_cast<pid_t>(candidate), "stat"));
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "PID (NAME) STATE PPID ...": the name may hold spaces and parentheses.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos || close + 4 >= line.size()) continue;
    std::istringstream rest(line.substr(close + 2));
    ChildProcess child;
    long parent = 0;
    rest >> child.state >> parent;
    if (parent != pid) continue;
    child.pid = static_cast<pid_t>(candidate);
    child.argv = command_line(child.pid);
    children.push_back(std::move(child));
  }
  ::closedir(directory);
  return children;
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace bridge::testing
