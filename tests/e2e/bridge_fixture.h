// Shared set-up of the end-to-end tests: a real mcp-bridge process, a
// temporary profile directory, and the environment that points the bridge at
// a scripted application (or at a port where nothing listens).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "support/bridge_process.h"
#include "support/loopback_ports.h"
#include "support/scripted_server.h"
#include "harness/temp_dir.h"

namespace bridge::testing {

inline const std::string kToken = "Bearer " + std::string(64, 'a');

class EndToEndTest : public ::testing::Test {
 protected:
  // The environment of a configured bridge talking to `port`; English texts
  // and no launch wait, so that "not responding" comes at once.
  BridgeProcess::Environment environment_for(std::uint16_t port) const {
    return {{"VANTELO_MCP_ENDPOINT", "http://127.0.0.1:" + std::to_string(port) + "/mcp"},
            {"VANTELO_MCP_AUTHORIZATION", kToken},
            {"VANTELO_MCP_PROFILE_DIR", profile_.path()},
            {"VANTELO_MCP_LAUNCH_TIMEOUT", "0"},
            {"LANG", "C"}};
  }
  std::unique_ptr<BridgeProcess> start_bridge(std::uint16_t port) {
    return std::make_unique<BridgeProcess>(environment_for(port));
  }
  std::string cache_path() const { return profile_.file("mcp-bridge-cache.json"); }

  harness::TempDir profile_;
};

}  // namespace bridge::testing
