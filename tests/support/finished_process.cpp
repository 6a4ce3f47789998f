#include "support/descriptors.h"
#include "support/finished_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "base/unique_fd.h"

namespace bridge::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kSanitizerSettings[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"};

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
  bool open() { return open_pipe(read_end, write_end); }
};

std::vector<std::string> environment_entries(std::map<std::string, std::string> environment) {
  for (const char* name : kSanitizerSettings) {
    if (const char* value = std::getenv(name)) environment.emplace(name, value);
  }
  std::vector<std::string> entries;
  for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
  return entries;
}

void write_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the program does not read its input: fine
    sent += static_cast<std::size_t>(n);
  }
}

// Reads both streams until both have ended; false when the deadline passes.
bool collect(UniqueFd& output, UniqueFd& errors, FinishedProcess& result, Clock::time_point deadline) {
  while (output || errors) {
    pollfd entries[2] = {{output.get(), POLLIN, 0}, {errors.get(), POLLIN, 0}};
    const int ready = ::poll(entries, 2, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    UniqueFd* streams[2] = {&output, &errors};
    std::string* texts[2] = {&result.output, &result.errors};
    for (int i = 0; i < 2; ++i) {
      if (entries[i].revents == 0) continue;
      char block[65536];
      const ssize_t n = ::read(streams[i]->get(), block, sizeof block);
      if (n > 0) {
        texts[i]->append(block, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        streams[i]->reset();
      }
    }
  }
  return true;
}

}  // namespace

FinishedProcess run_to_end(const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment, const std::string& input,
                           std::chrono::milliseconds limit) {
  ::signal(SIGPIPE, SIG_IGN);  // the program may leave its input unread
  FinishedProcess result;
  Pipe to_program;
  Pipe from_program;
  Pipe errors_of_program;
  if (!to_program.open() || !from_program.open() || !errors_of_program.open()) {
    ADD_FAILURE() << "no pipes";
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_program.read_end.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, from_program.write_end.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, errors_of_program.write_end.get(), 2);
  std::vector<std::string> entries = environment_entries(environment);
  std::vector<char*> envp;
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> argument_copies = arguments;
  std::vector<char*> argv;
  for (auto& argument : argument_copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << arguments.front();
    return result;
  }
  to_program.read_end.reset();
  from_program.write_end.reset();
  errors_of_program.write_end.reset();
  write_all(to_program.write_end.get(), input);
  to_program.write_end.reset();

  const auto deadline = Clock::now() + limit;
  if (!collect(from_program.read_end, errors_of_program.read_end, result, deadline)) {
    ADD_FAILURE() << arguments.front() << " did not finish its output in time";
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return result;
    if (Clock::now() >= deadline) {
      ADD_FAILURE() << arguments.front() << " did not exit in time";
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return result;
    }
    // Waiting for an exit has no descriptor to poll: look again shortly.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  return result;
}

}  // namespace bridge::testing
