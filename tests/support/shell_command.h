// run_shell: runs a command line through /bin/sh and collects what it
// writes to standard output (add 2>&1 to the command for standard error
// too) and its exit status. For the tests of the scripts in scripts/. Any
// thread.
#pragma once

#include <string>

namespace bridge::testing {

struct ShellResult {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string output;
};

ShellResult run_shell(const std::string& command);

// `text` in single quotes for the shell.
std::string shell_quoted(const std::string& text);

}  // namespace bridge::testing
