#include "support/bridge_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/descriptors.h"

#ifndef MCP_BRIDGE_BINARY
#error "MCP_BRIDGE_BINARY must name the mcp-bridge executable"
#endif

namespace bridge::testing {
namespace {

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Sanitizer settings reach the bridge, so that a report in it ends it at once
// (and the test sees the status) rather than passing unnoticed.
constexpr const char* kSanitizerSettings[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"};

}  // namespace

BridgeProcess::BridgeProcess(const Environment& environment)
    : BridgeProcess(environment, MCP_BRIDGE_BINARY) {}

BridgeProcess::BridgeProcess(const Environment& environment, const std::string& executable,
                             const std::string& working_directory) {
  ::signal(SIGPIPE, SIG_IGN);  // the test writes to a bridge that may be gone
  UniqueFd bridge_input;
  UniqueFd bridge_output;
  if (!open_pipe(bridge_input, input_) || !open_pipe(output_, bridge_output)) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, bridge_input.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, bridge_output.get(), 1);
  if (!working_directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_directory.c_str());
  Environment full_environment = environment;
  for (const char* name : kSanitizerSettings) {
    if (const char* value = std::getenv(name)) full_environment.emplace(name, value);
  }
  // ThreadSanitizer pauses a second at exit while other threads live, to
  // catch races with the exit itself. The bridge exits at the end of input
  // with its finished workers still waiting for work, by design; the pause
  // would only add a second to every test.
  std::string& thread_settings = full_environment["TSAN_OPTIONS"];
  if (thread_settings.find("atexit_sleep_ms") == std::string::npos) {
    thread_settings += thread_settings.empty() ? "atexit_sleep_ms=0" : ":atexit_sleep_ms=0";
  }
  std::vector<std::string> entries;
  for (const auto& [name, value] : full_environment) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  char* const argv[] = {const_cast<char*>(executable.c_str()), nullptr};
  if (posix_spawn(&pid_, executable.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

BridgeProcess::~BridgeProcess() {
  if (pid_ <= 0 || exited_) return;
  // Output first, so that no write of the bridge can block its exit.
  close_output();
  close_input();
  int status = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      ADD_FAILURE() << "the bridge did not exit at the end of its input";
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFSIGNALED(status)) {
    ADD_FAILURE() << "the bridge was ended by signal " << WTERMSIG(status);
  } else if (WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "the bridge exited with status " << WEXITSTATUS(status);
  }
}

bool BridgeProcess::send(const std::string& line) { return send_raw(line + "\n"); }

bool BridgeProcess::send_raw(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::write(input_.get(), bytes.data() + sent, bytes.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

void BridgeProcess::close_input() { input_.reset(); }
void BridgeProcess::close_output() { output_.reset(); }

std::optional<std::string> BridgeProcess::read_line(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const std::size_t newline = buffer_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffer_.substr(0, newline);
      buffer_.erase(0, newline + 1);
      return line;
    }
    pollfd waiting{output_.get(), POLLIN, 0};
    const int ready = ::poll(&waiting, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char block[65536];
    const ssize_t n = ::read(output_.get(), block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    buffer_.append(block, static_cast<std::size_t>(n));
  }
}

bool BridgeProcess::wait_for_output(std::chrono::milliseconds timeout) {
  if (!buffer_.empty()) return true;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    pollfd waiting{output_.get(), POLLIN, 0};
    const int ready = ::poll(&waiting, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0 && (waiting.revents & POLLIN) != 0;
  }
}

std::optional<std::vector<std::string>> BridgeProcess::read_until(const std::string& marker,
                                                                  std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::vector<std::string> lines;
  for (;;) {
    auto line = read_line(std::chrono::milliseconds(remaining_ms(deadline)));
    if (!line) return std::nullopt;
    if (*line == marker) return lines;
    lines.push_back(std::move(*line));
  }
}

std::optional<std::vector<std::string>> BridgeProcess::sync() {
  // Two markers whose replies come in this order only from the markers
  // themselves, whatever the lines before them produced.
  if (!send("x") || !send("[]")) return std::nullopt;
  std::vector<std::string> lines;
  for (;;) {
    auto line = read_line();
    if (!line) return std::nullopt;
    lines.push_back(std::move(*line));
    const std::size_t n = lines.size();
    if (n >= 2 && lines[n - 2] == kParseErrorReply && lines[n - 1] == kInvalidRequestReply) {
      lines.resize(n - 2);
      return lines;
    }
  }
}

std::optional<int> BridgeProcess::wait_exit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exited_ = true;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return std::nullopt;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    // Polling the child's state is the only portable way to bound the wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace bridge::testing
