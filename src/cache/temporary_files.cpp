/*
 * Names, recognizes and clears away the per-process temporary files in a directory.
 * temporary_file_pid undoes temporary_file_name for every pid from 1 up.
 * remove_stale_temporary_files lists the directory, parses each name with temporary_file_pid, and
 * unlinks the entries whose process has gone, always skipping its own.
 */
#include "cache/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <memory>

#include "base/unique_fd.h"

namespace bridge {
namespace {

constexpr std::string_view kPrefix = "mcp-bridge-cache.";
constexpr std::string_view kSuffix = ".tmp";

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};
using DirectoryStream = std::unique_ptr<DIR, DirectoryCloser>;

// The directory opened for listing; null when it cannot be.
DirectoryStream open_directory(const std::string& directory) {
  // Opening by descriptor applies O_CLOEXEC and refuses anything but a directory before fdopendir
  // takes the descriptor over.
  UniqueFd fd(::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return nullptr;
  DirectoryStream stream(::fdopendir(fd.get()));
  // On failure the UniqueFd still owns the descriptor and closes it.
  if (stream) fd.release();  // the stream owns it now
  return stream;
}

// Only ESRCH counts as gone; EPERM means the process exists under another user.
bool is_running(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

}  // namespace

std::string temporary_file_name(pid_t pid) {
  return std::string(kPrefix) + std::to_string(static_cast<unsigned long>(pid)) + std::string(kSuffix);
}

std::optional<pid_t> temporary_file_pid(std::string_view name) {
  // The size check guarantees at least one digit, so "mcp-bridge-cache..tmp" is refused and
  // front() is safe.
  if (name.size() <= kPrefix.size() + kSuffix.size()) return std::nullopt;
  if (name.substr(0, kPrefix.size()) != kPrefix || name.substr(name.size() - kSuffix.size()) != kSuffix) {
    return std::nullopt;
  }
  const std::string_view digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  // Leading zeros are refused ("0", "012"), so each pid has exactly one name.
  if (digits.front() == '0') return std::nullopt;
  long long value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Checking after each digit keeps value in range: where pid_t is 32 bits, "2147483648" is
    // refused once it passes 2147483647.
    if (value > std::numeric_limits<pid_t>::max()) return std::nullopt;
  }
  return static_cast<pid_t>(value);
}

void remove_stale_temporary_files(const std::string& directory, pid_t own_pid) {
  const DirectoryStream stream = open_directory(directory);
  if (!stream) return;
  while (const dirent* entry = ::readdir(stream.get())) {
    const std::optional<pid_t> pid = temporary_file_pid(entry->d_name);
    if (!pid || *pid == own_pid || is_running(*pid)) continue;
    ::unlinkat(::dirfd(stream.get()), entry->d_name, 0);
  }
}

}  // namespace bridge
