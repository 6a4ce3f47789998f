#include "demo/demo_setup.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "core/config.h"
#include "harness/environment.h"
#include "harness/loopback.h"
#include "lifecycle/instance.h"
#include "platform/read_link.h"
#include "base/unique_fd.h"

namespace bridge::demo {
namespace {

using Clock = std::chrono::steady_clock;

// Waits, looking every 20 ms, until `done` holds or `timeout` passes.
template <typename Condition>
bool wait_until(Condition done, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // done is checked before the deadline, so a condition that already holds succeeds even with a
  // zero timeout.
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace

std::string random_token() {
  std::random_device source;
  constexpr char kHex[] = "0123456789abcdef";
  std::string token = "Bearer ";
  // Each of the 64 draws picks one hex digit from the random value modulo 16.
  for (int i = 0; i < 64; ++i) token.push_back(kHex[source() % 16]);
  return token;
}

std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
  // Inherited VANTELO_ variables are dropped first, so the child sees only those given in extra.
  std::vector<std::string> environment = harness::inherited_environment_without("VANTELO_");
  environment.insert(environment.end(), extra.begin(), extra.end());
  return environment;
}

bool port_open(std::uint16_t port) { return static_cast<bool>(harness::connect_to_loopback(port)); }

std::optional<pid_t> AppHandle::running_pid() const {
  const auto target = read_link(join_path(profile_dir_, kSingletonLockName));
  if (!target) return std::nullopt;
  return pid_from_lock_target(*target);
}

bool AppHandle::stop(std::chrono::milliseconds timeout) const {
  const auto pid = running_pid();
  // Without a lock link there is no process to signal, so stopping counts as done once the port is
  // closed.
  if (!pid) return !port_open(port_);
  // ESRCH means the process is already gone; the wait below still confirms that the link and the
  // port are gone.
  if (::kill(*pid, SIGTERM) != 0 && errno != ESRCH) return false;
  return wait_until([&] { return !running_pid().has_value() && !port_open(port_); }, timeout);
}

std::vector<std::string> AppHandle::new_log_lines() {
  std::vector<std::string> lines;
  std::ifstream log(log_path_, std::ios::binary);
  if (!log) return lines;
  // Reading resumes at the saved offset. A chunk that ends mid-line keeps its tail in
  // partial_line_ until a later call brings the newline.
  log.seekg(static_cast<std::streamoff>(log_offset_));
  std::string chunk((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  log_offset_ += chunk.size();
  partial_line_ += chunk;
  for (std::size_t newline; (newline = partial_line_.find('\n')) != std::string::npos;) {
    lines.push_back(partial_line_.substr(0, newline));
    partial_line_.erase(0, newline + 1);
  }
  return lines;
}

bool AppHandle::wait_for_log(const std::string& text, std::chrono::milliseconds timeout,
                             std::vector<std::string>& seen) {
  return wait_until(
      [&] {
        bool found = false;
        for (auto& line : new_log_lines()) {
          // Every new line is appended to seen, even after a match, so no line of this batch is
          // lost.
          found = found || line.find(text) != std::string::npos;
          seen.push_back(std::move(line));
        }
        return found;
      },
      timeout);
}

}  // namespace bridge::demo
