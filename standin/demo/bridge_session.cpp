#include "demo/bridge_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "json/parser.h"
#include "json/writer.h"

namespace bridge::demo {
namespace {

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

BridgeSession::BridgeSession(const std::string& executable, const std::vector<std::string>& environment,
                             Transcript& transcript)
    : transcript_(transcript) {
  int to_bridge[2];
  int from_bridge[2];
  if (::pipe(to_bridge) != 0) return;
  if (::pipe(from_bridge) != 0) {
    ::close(to_bridge[0]);
    ::close(to_bridge[1]);
    return;
  }
  for (const int fd : {to_bridge[1], from_bridge[0]}) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_bridge[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_bridge[1], 1);
  posix_spawn_file_actions_addclose(&actions, to_bridge[0]);
  posix_spawn_file_actions_addclose(&actions, from_bridge[1]);
  std::vector<std::string> entries = environment;
  std::vector<char*> envp;
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // The demo blocks its stop signals; the bridge gets them back.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  char* const argv[] = {const_cast<char*>(executable.c_str()), nullptr};
  if (posix_spawn(&pid_, executable.c_str(), &actions, &attributes, argv, envp.data()) != 0) pid_ = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(to_bridge[0]);
  ::close(from_bridge[1]);
  input_.reset(to_bridge[1]);
  output_.reset(from_bridge[0]);
}

BridgeSession::~BridgeSession() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

bool BridgeSession::send(const JsonValue& message) {
  transcript_.sent(message);
  const std::string line = to_json(message) + "\n";
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t written = ::write(input_.get(), rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::optional<std::string> BridgeSession::read_line(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    if (const std::size_t newline = buffer_.find('\n'); newline != std::string::npos) {
      std::string line = buffer_.substr(0, newline);
      buffer_.erase(0, newline + 1);
      return line;
    }
    pollfd entry{output_.get(), POLLIN, 0};
    const int ready = ::poll(&entry, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char block[65536];
    const ssize_t got = ::read(output_.get(), block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      output_ended_ = true;
      return std::nullopt;
    }
    buffer_.append(block, static_cast<std::size_t>(got));
  }
}

std::optional<JsonValue> BridgeSession::receive(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (auto line = read_line(std::chrono::milliseconds(remaining_ms(deadline)))) {
    auto message = parse_json(*line);
    if (message) {
      transcript_.received(*message);
      return message;
    }
    transcript_.received_text(*line);  // shown, but it is not a message
  }
  return std::nullopt;
}

std::optional<JsonValue> BridgeSession::receive_until(const std::function<bool(const JsonValue&)>& wanted,
                                                      std::chrono::milliseconds timeout, std::vector<JsonValue>* others) {
  const auto deadline = Clock::now() + timeout;
  while (auto message = receive(std::chrono::milliseconds(remaining_ms(deadline)))) {
    if (wanted(*message)) return message;
    if (others != nullptr) others->push_back(std::move(*message));
  }
  return std::nullopt;
}

std::optional<JsonValue> BridgeSession::reply_to(int id, std::chrono::milliseconds timeout,
                                                 std::vector<JsonValue>* others) {
  const std::string id_text = std::to_string(id);
  return receive_until(
      [&](const JsonValue& message) {
        const JsonValue* message_id = find_member(message, "id");
        return find_member(message, "method") == nullptr && message_id != nullptr && message_id->is_number() &&
               message_id->text() == id_text;
      },
      timeout, others);
}

std::optional<int> BridgeSession::finish(std::chrono::milliseconds timeout) {
  input_.reset();
  const auto deadline = Clock::now() + timeout;
  while (true) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    // Polling the child's state is the only portable way to bound the wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace bridge::demo
