#include "bridge_child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "payloads.h"
#include "support.h"

namespace bridge::bench {
namespace {

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

Pipe make_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) fail("pipe2 failed");
  return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

}  // namespace

std::string bearer_token() { return "Bearer " + std::string("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"); }

BridgeChild::BridgeChild(const std::string& binary, std::uint16_t app_port, const std::string& profile_dir)
    : output_(-1) {
  Pipe to_bridge = make_pipe();
  Pipe from_bridge = make_pipe();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_bridge.read_end.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, from_bridge.write_end.get(), STDOUT_FILENO);
  std::string entries[] = {
      "VANTELO_MCP_ENDPOINT=http://127.0.0.1:" + std::to_string(app_port) + "/mcp",
      "VANTELO_MCP_AUTHORIZATION=" + bearer_token(),
      "VANTELO_MCP_PROFILE_DIR=" + profile_dir,
  };
  std::vector<char*> environment;
  for (auto& entry : entries) environment.push_back(entry.data());
  environment.push_back(nullptr);
  char* const arguments[] = {const_cast<char*>(binary.c_str()), nullptr};
  const int spawned = ::posix_spawn(&pid_, binary.c_str(), &actions, nullptr, arguments, environment.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) fail("cannot start " + binary);
  input_ = std::move(to_bridge.write_end);
  output_fd_ = std::move(from_bridge.read_end);
  output_ = LineReader(output_fd_.get());
}

BridgeChild::~BridgeChild() {
  if (pid_ <= 0) return;
  input_.reset();
  ::waitpid(pid_, nullptr, 0);
}

void BridgeChild::send_line(std::string_view line) {
  std::string text(line);
  text += '\n';
  write_all(input_.get(), text.data(), text.size());
}

void BridgeChild::send_raw(std::string_view bytes) { write_all(input_.get(), bytes.data(), bytes.size()); }

void BridgeChild::handshake() {
  send_line(initialize_request(0));
  if (output_.next_line() != initialize_result("0")) fail("unexpected reply to initialize");
  send_line(kInitializedNotification);
}

void BridgeChild::finish() {
  input_.reset();
  int status = 0;
  if (::waitpid(pid_, &status, 0) != pid_ || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fail("the bridge did not end with status 0");
  }
  pid_ = -1;
}

}  // namespace bridge::bench
