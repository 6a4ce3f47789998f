#include "bridge_child.h"

#include "payloads.h"
#include "support.h"

namespace bridge::bench {
namespace {

harness::ChildOptions bridge_options(const std::string& binary, std::uint16_t app_port, const std::string& profile_dir) {
  // An empty directory name fails the run before any process starts.
  if (profile_dir.empty()) fail("cannot create a temporary directory");
  return {.arguments = {binary},
          .environment = {
              "VANTELO_MCP_ENDPOINT=http://127.0.0.1:" + std::to_string(app_port) + "/mcp",
              "VANTELO_MCP_AUTHORIZATION=" + bearer_token(),
              "VANTELO_MCP_PROFILE_DIR=" + profile_dir,
          }};
}

}  // namespace

std::string bearer_token() { return "Bearer " + std::string("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"); }

BridgeChild::BridgeChild(const std::string& binary, std::uint16_t app_port, const std::string& profile_dir)
    : child_(bridge_options(binary, app_port, profile_dir)), output_(child_.output().get(), kLineBufferBytes) {
  if (!child_.started()) fail("cannot start " + binary);
}

// Closing its input ends the bridge; it is then reaped.
BridgeChild::~BridgeChild() {
  child_.input().reset();
  child_.wait_exit();
}

void BridgeChild::send_line(std::string_view line) {
  std::string text(line);
  text += '\n';
  write_all(child_.input().get(), text.data(), text.size());
}

void BridgeChild::send_raw(std::string_view bytes) { write_all(child_.input().get(), bytes.data(), bytes.size()); }

void BridgeChild::handshake() {
  send_line(initialize_request(0));
  if (required_line(output_) != initialize_result("0")) fail("unexpected reply to initialize");
  send_line(kInitializedNotification);
}

void BridgeChild::finish() {
  child_.input().reset();
  // An exit that could not be collected also fails the run.
  const auto exit = child_.wait_exit();
  if (!exit || !exit->succeeded()) fail("the bridge did not end with status 0");
}

}  // namespace bridge::bench
