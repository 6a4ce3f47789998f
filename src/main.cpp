// mcp-bridge: carries JSON-RPC lines between an MCP client (standard input
// and output) and the desktop application's MCP endpoint. Takes no
// arguments and prints nothing at start-up; configuration comes from the
// environment only.
#include <unistd.h>

#include <memory>

#include "core/config.h"
#include "core/detached_thread.h"
#include "core/message_loop.h"
#include "core/state.h"
#include "platform/allocator.h"
#include "platform/sigpipe.h"
#include "platform/standard_descriptors.h"

int main() {
  bridge::open_missing_standard_descriptors();
  bridge::install_out_of_memory_handler();
  bridge::tune_allocator_for_large_buffers();
  bridge::ignore_sigpipe();
  auto state = std::make_shared<bridge::BridgeState>(bridge::load_config(), STDOUT_FILENO);
  bridge::message_loop(state, STDIN_FILENO);
}
