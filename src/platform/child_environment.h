// The environment of the programs the bridge starts (the application on
// Linux, "/usr/bin/open" on macOS): the bridge's own, without the
// application's token. The application has a token of its own, and on macOS
// the system launcher passes it no environment at all; the bridge's token
// has no business in another program. Built before a spawn, by the thread
// that spawns; the bridge never changes its environment after start-up.
#pragma once

#include <string>
#include <vector>

namespace bridge {

inline constexpr const char* kTokenVariable = "VANTELO_MCP_AUTHORIZATION";

class ChildEnvironment {
 public:
  // Every entry of `environment` (a null-terminated array in the form of
  // `environ`) except those named kTokenVariable, every one of them if the
  // name occurs more than once.
  explicit ChildEnvironment(char* const* environment);
  ChildEnvironment(const ChildEnvironment&) = delete;
  ChildEnvironment& operator=(const ChildEnvironment&) = delete;

  // The entries as a null-terminated array for execve or posix_spawn; valid
  // while this object lives.
  char* const* get() const { return pointers_.data(); }
  const std::vector<std::string>& entries() const { return entries_; }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

}  // namespace bridge
