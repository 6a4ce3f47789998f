// BridgeChild: one mcp-bridge process as an MCP client runs it, with pipes
// on its standard input and output and exactly the environment given here:
// the endpoint of the application stand-in, a Bearer token and a profile
// directory of its own. Standard error is inherited, so a fatal message from
// the bridge shows in the benchmark's output.
//
// One thread drives a child. The destructor closes the bridge's input, which
// ends it, and reaps it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "harness/child_process.h"
#include "harness/line_reader.h"

namespace bridge::bench {

// "Bearer " and 64 hexadecimal digits.
std::string bearer_token();

class BridgeChild {
 public:
  BridgeChild(const std::string& binary, std::uint16_t app_port, const std::string& profile_dir);
  ~BridgeChild();
  BridgeChild(const BridgeChild&) = delete;
  BridgeChild& operator=(const BridgeChild&) = delete;

  pid_t pid() const { return child_.pid(); }
  harness::LineReader& output() { return output_; }

  // Writes `line` and a line feed to the bridge's input.
  void send_line(std::string_view line);
  // Writes bytes as they are.
  void send_raw(std::string_view bytes);

  // "initialize" with id 0 (the reply is checked), then
  // "notifications/initialized".
  void handshake();

  // Closes the input and waits for the exit; fails the run unless the status
  // is 0.
  void finish();

 private:
  harness::ChildProcess child_;
  harness::LineReader output_;
};

}  // namespace bridge::bench
