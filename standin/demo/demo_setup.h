// What the demo sets up around the bridge: a temporary directory with the
// application's profile and log, a free port, a fresh token, the bridge's
// environment, and a handle on the stand-in application (found, like the
// bridge finds it, through its "SingletonLock" link). Used by the demo's
// main thread only.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bridge::demo {

// "Bearer " followed by 64 random hexadecimal digits.
std::string random_token();
// The process environment without any VANTELO_ variable, plus `extra`.
std::vector<std::string> child_environment(const std::vector<std::string>& extra);
// Whether something accepts connections on 127.0.0.1:`port`.
bool port_open(std::uint16_t port);

// The stand-in application as seen from outside.
class AppHandle {
 public:
  AppHandle(std::string profile_dir, std::string log_path, std::uint16_t port)
      : profile_dir_(std::move(profile_dir)), log_path_(std::move(log_path)), port_(port) {}

  // The process id in the "SingletonLock" link, if the link exists.
  std::optional<pid_t> running_pid() const;
  // Sends SIGTERM to that process and waits until its link is gone and its
  // port refuses connections; false when that does not happen in time.
  bool stop(std::chrono::milliseconds timeout) const;

  // The lines the application appended to its log since the last call.
  std::vector<std::string> new_log_lines();
  // Reads the log until a line contains `text` (each line is appended to
  // `seen`); false when none does in time.
  bool wait_for_log(const std::string& text, std::chrono::milliseconds timeout, std::vector<std::string>& seen);

  const std::string& profile_dir() const { return profile_dir_; }

 private:
  std::string profile_dir_;
  std::string log_path_;
  std::uint16_t port_;
  std::size_t log_offset_ = 0;
  std::string partial_line_;
};

}  // namespace bridge::demo
