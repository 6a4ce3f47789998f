// BridgeProcess: the real mcp-bridge binary as an MCP client sees it. Starts
// it with a chosen environment, writes lines to its standard input and reads
// lines from its standard output, each read bounded by a generous timeout so
// that a fault fails the test instead of hanging it.
//
//   BridgeProcess bridge({{"VANTELO_MCP_ENDPOINT", endpoint}, ...});
//   bridge.send(R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
//   auto reply = bridge.read_line();  // std::optional<std::string>
//
// The destructor ends a bridge that is still running the way a client does
// (closing its output, then its input) and reports a test failure unless it
// exits with status 0: a crash, a sanitizer report or a hang at the end of
// input never goes unnoticed. The sanitizer settings of the test process
// (ASAN_OPTIONS, UBSAN_OPTIONS, TSAN_OPTIONS, LSAN_OPTIONS) are passed on to
// the bridge, so that a report stops it at once.
//
// Lines the main thread answers itself ("x" gets "Parse error", "[]" gets
// "Invalid Request") make handy markers: everything the bridge did with
// earlier lines on its main thread happened before the markers' replies.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <vector>
#include <string>

#include "harness/child_process.h"
#include "harness/environment.h"
#include "harness/line_reader.h"

namespace bridge::testing {

inline constexpr const char* kParseErrorReply =
    R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})";
inline constexpr const char* kInvalidRequestReply =
    R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})";

using BridgeEnvironment = std::map<std::string, std::string>;

// What a bridge under test is started with: exactly `environment`, this
// process's sanitizer settings, and no pause at exit under ThreadSanitizer.
harness::EnvironmentEntries bridge_environment(const BridgeEnvironment& environment);

class BridgeProcess {
 public:
  using Environment = BridgeEnvironment;

  // Starts the bridge with exactly `environment` (nothing inherited but the
  // sanitizer settings).
  explicit BridgeProcess(const Environment& environment);
  // The same with another copy of the binary (for example one placed inside
  // an application bundle) and, when not empty, another working directory.
  BridgeProcess(const Environment& environment, const std::string& executable,
                const std::string& working_directory = {});
  ~BridgeProcess();
  BridgeProcess(const BridgeProcess&) = delete;
  BridgeProcess& operator=(const BridgeProcess&) = delete;

  pid_t pid() const { return child_.pid(); }

  // Writes `line` and a line feed; false when the bridge's input is closed.
  bool send(const std::string& line);
  // Writes raw bytes as they are.
  bool send_raw(const std::string& bytes);
  void close_input();
  void close_output();

  // The next output line without its line feed; nothing on end of output or
  // when `timeout` passes.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // True once output is waiting to be read (nothing is consumed); false
  // after `timeout`.
  bool wait_for_output(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Reads lines until `marker` arrives; returns the lines before it.
  std::optional<std::vector<std::string>> read_until(const std::string& marker,
                                                     std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Sends marker lines and returns what was written before their replies.
  std::optional<std::vector<std::string>> sync();

  // Waits for the process to end; its exit status, or nothing on timeout or
  // when it was killed by a signal.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(20));

 private:
  harness::ChildProcess child_;
  harness::LineReader output_;
};

}  // namespace bridge::testing
