// Fuzz target for the message loop: arbitrary input lines through handle_line
// with the application down. The bridge is configured for a loopback port
// that is bound but not listening (every connection is refused at once),
// launches wait for nothing (launch timeout 0, no bundle), and the profile
// directory is a temporary one holding a cache file, so that every method
// path that works without the application runs: local answers, cached
// answers, "not responding", "Method not found", cancellations and
// notifications.
//
// The input is split into lines at LF, each handed to handle_line in turn.
// Workers run on detached threads; after each input the target waits
// (bounded) until every thread has let go of the shared state, so that runs
// do not pile up. Output goes to a temporary file; every line written must be
// one JSON object with "jsonrpc" "2.0", valid UTF-8. A violation, or workers
// that do not finish within 20 seconds, aborts.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "core/config.h"
#include "core/message_loop.h"
#include "core/state.h"
#include "harness/descriptors.h"
#include "harness/loopback.h"
#include "harness/temp_dir.h"
#include "json/parser.h"
#include "json/utf8.h"
#include "platform/sigpipe.h"
#include "base/unique_fd.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// Made once per fuzzing process and kept: a port where nothing listens, a
// profile directory with a cache file, and a file that collects the output.
struct Fixture {
  Fixture() {
    bridge::ignore_sigpipe();
    closed_port = bridge::harness::open_tcp_socket(/*nonblocking=*/false);
    const auto bound = bridge::harness::bind_to_loopback(closed_port.get());
    check(bound.has_value());
    port = *bound;

    check(directory.ok());
    profile = directory.path();
    const std::string cache =
        R"({"initialize":{"protocolVersion":"2025-06-18","serverInfo":{"name":"app"}},)"
        R"("tools":{"tools":[{"name":"draw","inputSchema":{"type":"object"}}]}})";
    bridge::harness::write_file(directory.file("mcp-bridge-cache.json"), cache);
    check(bridge::harness::read_file(directory.file("mcp-bridge-cache.json")) == cache);

    output = unnamed_file(profile);
  }

  // A file without a name in `directory`, open for reading and appending,
  // so that each run's output can be read back and cut to nothing.
  static bridge::UniqueFd unnamed_file(const std::string& directory) {
    std::string path = directory + "/output-XXXXXX";
    bridge::UniqueFd file(::mkstemp(path.data()));
    check(file && ::unlink(path.c_str()) == 0);
    check(::fcntl(file.get(), F_SETFD, FD_CLOEXEC) == 0);
    check(::fcntl(file.get(), F_SETFL, O_APPEND) == 0);
    return file;
  }

  bridge::BridgeConfig config() const {
    bridge::BridgeConfig config;
    config.endpoint_host = "127.0.0.1";
    config.endpoint_port = port;
    config.authorization = "Bearer " + std::string(64, 'a');
    config.profile_dir = profile;
    config.launch_timeout = std::chrono::duration<std::uint64_t>(0);
    return config;
  }

  const bridge::harness::TempDir directory{"message-loop-fuzz"};
  bridge::UniqueFd closed_port;
  std::uint16_t port = 0;
  std::string profile;
  bridge::UniqueFd output;
};

Fixture& fixture() {
  static Fixture* instance = new Fixture();  // lives as long as the process
  return *instance;
}

// Every worker and notification thread holds a reference to the state until
// it is done with it.
void wait_for_threads(const std::shared_ptr<bridge::BridgeState>& state) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (state.use_count() > 1) {
    check(std::chrono::steady_clock::now() < deadline);
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  std::lock_guard lock(state->state_lock);
  check(state->in_flight.empty());
  check(!state->launch_in_progress);
}

// Every line written is one JSON-RPC object.
void check_output(int fd) {
  std::string written;
  char block[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, block, sizeof block, at);
    check(n >= 0);
    if (n == 0) break;
    written.append(block, static_cast<std::size_t>(n));
    at += n;
  }
  check(::ftruncate(fd, 0) == 0);
  check(written.empty() || written.back() == '\n');
  std::string_view rest = written;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    check(bridge::is_valid_utf8(line));
    const auto message = bridge::parse_json(line);
    check(message && message->is_object());
    const bridge::JsonValue* version = bridge::find_member(*message, "jsonrpc");
    check(version != nullptr && version->is_string() && version->text() == "2.0");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fixture& shared = fixture();
  auto state = std::make_shared<bridge::BridgeState>(shared.config(), shared.output.get());
  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    const std::size_t length = end == std::string_view::npos ? input.size() : end + 1;
    bridge::handle_line(state, std::string(input.substr(0, length)));
    input.remove_prefix(length);
  }
  wait_for_threads(state);
  check_output(shared.output.get());
  return 0;
}
