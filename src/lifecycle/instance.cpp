/*
 * Decides whether an application instance holds a profile by reading the lock link's target,
 * parsing a process id from its tail and checking the process table. When a bundle path is known,
 * the process's executable must also lie under that bundle's Contents directory. Each text is
 * decoded lossily to UTF-8 before it is parsed or compared.
 */
#include "lifecycle/instance.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>

#include "base/join_path.h"
#include "json/utf8.h"
#include "platform/executable_path.h"
#include "platform/read_link.h"

namespace bridge {
namespace {

// Signal 0 sends nothing; EPERM means the process exists but cannot be signalled by this user.
bool process_exists(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::optional<pid_t> pid_from_lock_target(std::string_view target) {
  // Examples: "host-1234" gives 1234, "host-+42" gives 42, and "host-" or "host-12a" give nothing.
  const std::size_t dash = target.rfind('-');
  std::string_view digits = dash == std::string_view::npos ? target : target.substr(dash + 1);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Checking after each digit stops the value above INT32_MAX long before the 64-bit accumulator
    // could overflow.
    if (value > INT32_MAX) return std::nullopt;
  }
  // Zero is rejected; kill with pid 0 would address the whole process group.
  if (value < 1) return std::nullopt;
  return static_cast<pid_t>(value);
}

bool app_instance_running(const std::string& profile_dir, const std::optional<std::string>& app_bundle) {
  const auto target = read_link(join_path(profile_dir, kSingletonLockName));
  if (!target) return false;
  const auto pid = pid_from_lock_target(decode_utf8_lossy(*target));
  if (!pid || !process_exists(*pid)) return false;
  if (!app_bundle) return true;
  const auto executable = process_executable_path(*pid);
  // When the executable path cannot be read, the lock and the live process decide alone.
  if (!executable || executable->empty()) return true;
  // The trailing "/Contents/" keeps a bundle at "/A/App" from matching an executable under
  // "/A/App2".
  const std::string prefix = decode_utf8_lossy(*app_bundle) + "/Contents/";
  return starts_with(decode_utf8_lossy(*executable), prefix);
}

}  // namespace bridge
