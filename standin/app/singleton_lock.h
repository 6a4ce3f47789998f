// SingletonLock: the application's single-instance marker, a symbolic link
// named "SingletonLock" in the profile directory whose target is the host
// name, "-" and the process id. The bridge reads it to tell whether the
// application runs. Created at start-up, removed when the owner goes (the
// stand-in's main thread ends it after SIGTERM or SIGINT). Used by the main
// thread only.
#pragma once

#include <optional>
#include <string>

namespace bridge::standin {

class SingletonLock {
 public:
  struct Result;
  // Creates the profile directory if needed and the link in it. A link left
  // by a process that is gone is replaced; a link of a live process is not.
  [[nodiscard]] static Result acquire(const std::string& profile_dir);

  ~SingletonLock();
  SingletonLock(SingletonLock&& other) noexcept;
  SingletonLock& operator=(SingletonLock&&) = delete;
  SingletonLock(const SingletonLock&) = delete;
  SingletonLock& operator=(const SingletonLock&) = delete;

  const std::string& path() const { return path_; }
  const std::string& target() const { return target_; }

 private:
  SingletonLock(std::string path, std::string target) : path_(std::move(path)), target_(std::move(target)) {}

  std::string path_;
  std::string target_;
};

struct SingletonLock::Result {
  std::optional<SingletonLock> lock;
  std::string error;  // why there is no lock
};

}  // namespace bridge::standin
