/*
 * Runs a command through popen, reads its output in 4096-byte blocks until fread returns 0, and
 * turns pclose's status into the exit code, or -1.
 */
#include "support/shell_command.h"

#include <sys/wait.h>

#include <cstdio>

namespace bridge::testing {

ShellResult run_shell(const std::string& command) {
  ShellResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char block[4096];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, pipe)) > 0;) result.output.append(block, n);
  const int status = ::pclose(pipe);
  result.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  // Each quote becomes '\'' (end the quote, an escaped quote, reopen), so it's gives 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace bridge::testing
