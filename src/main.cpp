// mcp-bridge: carries JSON-RPC lines between an MCP client (standard input
// and output) and the desktop application's MCP endpoint. Clients start it
// without arguments, and it prints nothing at start-up; configuration comes
// from the environment only. "--check", "--version" and "--help" print for a
// person and exit instead.
#include <unistd.h>

#include <memory>
#include <utility>

#include "check/command_line.h"
#include "check/version.h"
#include "core/config.h"
#include "base/detached_thread.h"
#include "core/message_loop.h"
#include "core/start_event.h"
#include "core/state.h"
#include "platform/allocator.h"
#include "platform/open_file_limit.h"
#include "platform/sigpipe.h"
#include "platform/standard_descriptors.h"

int main(int argc, char** argv) {
  bridge::open_missing_standard_descriptors();
  bridge::install_out_of_memory_handler();
  bridge::tune_allocator_for_large_buffers();
  bridge::ignore_sigpipe();
  if (const auto status = bridge::run_command_line_option(argc, argv)) return *status;
  const auto inherited_open_file_limit = bridge::raise_open_file_limit();
  bridge::BridgeConfig config = bridge::load_config();
  config.inherited_open_file_limit = inherited_open_file_limit;
  auto state = std::make_shared<bridge::BridgeState>(std::move(config), STDOUT_FILENO);
  if (state->log.enabled()) state->log.write(bridge::start_event(state->config, bridge::bridge_version()));
  bridge::message_loop(state, STDIN_FILENO);
}
