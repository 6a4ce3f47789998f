#include "support/bridge_process.h"

#include <signal.h>

#include <gtest/gtest.h>

#include "harness/deadline.h"
#include "harness/descriptors.h"
#include "harness/environment.h"

#ifndef MCP_BRIDGE_BINARY
#error "MCP_BRIDGE_BINARY must name the mcp-bridge executable"
#endif

namespace bridge::testing {

harness::EnvironmentEntries bridge_environment(const BridgeEnvironment& environment) {
  BridgeEnvironment full_environment = harness::with_sanitizer_settings(environment);
  // ThreadSanitizer pauses a second at exit while other threads live, to
  // catch races with the exit itself. The bridge exits at the end of input
  // with its finished workers still waiting for work, by design; the pause
  // would only add a second to every test.
  std::string& thread_settings = full_environment["TSAN_OPTIONS"];
  if (thread_settings.find("atexit_sleep_ms") == std::string::npos) {
    thread_settings += thread_settings.empty() ? "atexit_sleep_ms=0" : ":atexit_sleep_ms=0";
  }
  return harness::environment_entries(full_environment);
}

namespace {

harness::ChildOptions bridge_options(const BridgeProcess::Environment& environment, const std::string& executable,
                                     const std::string& working_directory) {
  ::signal(SIGPIPE, SIG_IGN);  // the test writes to a bridge that may be gone
  return {.arguments = {executable},
          .environment = bridge_environment(environment),
          .working_directory = working_directory};
}

}  // namespace

BridgeProcess::BridgeProcess(const Environment& environment)
    : BridgeProcess(environment, MCP_BRIDGE_BINARY) {}

BridgeProcess::BridgeProcess(const Environment& environment, const std::string& executable,
                             const std::string& working_directory)
    : child_(bridge_options(environment, executable, working_directory)),
      output_(child_.output().get()) {}

BridgeProcess::~BridgeProcess() {
  if (!child_.started() || child_.reaped()) return;
  // Output first, so that no write of the bridge can block its exit.
  close_output();
  close_input();
  const auto exit = child_.wait_exit(std::chrono::seconds(20));
  if (!exit) {
    ADD_FAILURE() << "the bridge did not exit at the end of its input";
  } else if (exit->signal != 0) {
    ADD_FAILURE() << "the bridge was ended by signal " << exit->signal;
  } else if (exit->code != 0) {
    ADD_FAILURE() << "the bridge exited with status " << exit->code.value_or(-1);
  }
}

bool BridgeProcess::send(const std::string& line) { return send_raw(line + "\n"); }

bool BridgeProcess::send_raw(const std::string& bytes) { return harness::write_all(child_.input().get(), bytes); }

void BridgeProcess::close_input() { child_.input().reset(); }

void BridgeProcess::close_output() {
  output_.stop_reading();
  child_.output().reset();
}

std::optional<std::string> BridgeProcess::read_line(std::chrono::milliseconds timeout) {
  const auto line = output_.next_line(timeout);
  if (!line) return std::nullopt;
  return std::string(*line);
}

bool BridgeProcess::wait_for_output(std::chrono::milliseconds timeout) { return output_.wait_for_input(timeout); }

std::optional<std::vector<std::string>> BridgeProcess::read_until(const std::string& marker,
                                                                  std::chrono::milliseconds timeout) {
  const harness::Deadline deadline(timeout);
  std::vector<std::string> lines;
  while (const auto line = output_.next_line(deadline)) {
    if (*line == marker) return lines;
    lines.emplace_back(*line);
  }
  return std::nullopt;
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
  const auto exit = child_.wait_exit(timeout);
  if (!exit) return std::nullopt;
  return exit->code;
}

}  // namespace bridge::testing
