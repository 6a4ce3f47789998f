// The vantelo-standin program as the bridge meets it: HTTP on loopback, the
// token check, each reply form and framing, cancellation by closing the
// connection, and its "SingletonLock" link.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/settings.h"
#include "lifecycle/instance.h"
#include "platform/read_link.h"
#include "json/parser.h"
#include "json/writer.h"
#include "platform/sigpipe.h"
#include "base/unique_fd.h"
#include "harness/child_process.h"
#include "harness/deadline.h"
#include "harness/environment.h"
#include "harness/line_reader.h"
#include "harness/loopback.h"
#include "harness/temp_dir.h"

#ifndef STANDIN_BINARY
#error "STANDIN_BINARY must name the vantelo-standin executable"
#endif

namespace bridge::standin {
namespace {

using namespace std::chrono_literals;

// Same length as a real token; the wrong-token case below differs from it only in its letters.
const std::string kToken = "Bearer " + std::string(64, 'c');

// One vantelo-standin process with the given environment, its standard
// output on a pipe.
class StandinProcess {
 public:
  // Standard input is inherited and the environment is exactly the map given. Output goes to a
  // pipe that the listening check reads.
  explicit StandinProcess(const std::map<std::string, std::string>& environment)
      : child_({.arguments = {STANDIN_BINARY},
                .environment = harness::environment_entries(environment),
                .input = harness::Stream::Inherit}) {}

  pid_t pid() const { return child_.pid(); }
  bool wait_until_listening() {
    harness::LineReader reader(child_.output().get());
    return reader.skip_until_containing("listening on 127.0.0.1:", harness::Deadline(20s));
  }
  // Signals the process, SIGTERM by default, then waits for it to end; 0 means it shut down
  // cleanly.
  std::optional<int> stop(int signal = SIGTERM) {
    child_.send_signal(signal);
    return wait_exit();
  }
  // The exit code; nothing when a signal ended it or it runs on after `timeout`.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = 20s) {
    const auto exit = child_.wait_exit(timeout);
    if (!exit) return std::nullopt;
    return exit->code;
  }

 private:
  harness::ChildProcess child_;  // killed and reaped if still running at the end
};

// Connection: close makes the server end the connection after its reply, which is how round_trip
// knows the response is complete. An empty authorization leaves the header out entirely.
std::string post_request(const std::string& body, const std::string& authorization = kToken) {
  std::string request = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                        "Content-Type: application/json\r\nAccept: application/json, text/event-stream\r\n";
  if (!authorization.empty()) request += "Authorization: " + authorization + "\r\n";
  return request + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// send may accept only part of the bytes, so the loop resends the rest. It returns false on any
// error or zero-byte send.
bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), send_flags());
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Sends raw request bytes and reads the whole response, until the close.
std::string round_trip(std::uint16_t port, const std::string& request) {
  const UniqueFd socket = harness::connect_to_loopback(port);
  if (!socket || !send_all(socket.get(), request)) return {};
  std::string response;
  // One 20-second deadline covers the whole read, not each poll, so a slow trickle cannot stretch
  // it. A failed connect or send gives an empty string.
  const harness::Deadline deadline(20s);
  while (true) {
    pollfd entry{socket.get(), POLLIN, 0};
    // A timeout, poll error, end of stream or recv error all return what has arrived so far, so a
    // partial response reaches decode as it is.
    if (::poll(&entry, 1, deadline.remaining_ms()) <= 0) return response;
    char block[8192];
    const ssize_t got = ::recv(socket.get(), block, sizeof block, 0);
    if (got <= 0) return response;
    response.append(block, static_cast<std::size_t>(got));
  }
}

struct DecodedResponse {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  std::vector<std::string> messages;  // JSON-RPC message texts
};

// Each chunk is a hex size line, CRLF, the data and another CRLF, so "5\r\nhello\r\n0\r\n\r\n"
// gives "hello". A size line with no CRLF appends "<unterminated>", so a cut-off body fails any
// comparison.
std::string dechunk(std::string_view chunked) {
  std::string out;
  while (true) {
    const std::size_t line_end = chunked.find("\r\n");
    if (line_end == std::string_view::npos) return out + "<unterminated>";
    const std::size_t size = std::stoul(std::string(chunked.substr(0, line_end)), nullptr, 16);
    if (size == 0) return out;
    out.append(chunked.substr(line_end + 2, size));
    // Skips the size line, the data and the CRLF after the data.
    chunked.remove_prefix(line_end + 2 + size + 2);
  }
}

DecodedResponse decode(const std::string& raw) {
  DecodedResponse decoded;
  const std::size_t head_end = raw.find("\r\n\r\n");
  // Without a complete header block, the result keeps status 0 and no headers.
  if (head_end == std::string::npos || raw.size() < 12) return decoded;
  // The status digits sit right after "HTTP/1.1 ", at offsets 9 to 11.
  decoded.status = std::stoi(raw.substr(9, 3));
  // Starts after the status line. Each header splits at its first colon and its value starts two
  // bytes later, after ": "; a repeated name keeps its last value.
  std::size_t at = raw.find("\r\n") + 2;
  while (at < head_end) {
    const std::size_t end = raw.find("\r\n", at);
    const std::string line = raw.substr(at, end - at);
    std::string name = line.substr(0, line.find(':'));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    decoded.headers[name] = line.substr(line.find(':') + 2);
    at = end + 2;
  }
  const std::string_view body = std::string_view(raw).substr(head_end + 4);
  // Only the presence of Transfer-Encoding is checked, not its value.
  decoded.body = decoded.headers.count("transfer-encoding") ? dechunk(body) : std::string(body);
  // An event stream yields one message per "data: " line; all other lines are ignored.
  if (decoded.headers["content-type"] == "text/event-stream") {
    std::size_t line_start = 0;
    while (line_start < decoded.body.size()) {
      const std::size_t line_end = decoded.body.find('\n', line_start);
      const std::string line = decoded.body.substr(line_start, line_end - line_start);
      if (line.rfind("data: ", 0) == 0) decoded.messages.push_back(line.substr(6));
      line_start = line_end == std::string::npos ? decoded.body.size() : line_end + 1;
    }
  } else if (const auto value = parse_json(decoded.body)) {
    if (value->is_array()) {
      for (const JsonValue& item : value->items()) decoded.messages.push_back(to_json(item));
    } else {
      decoded.messages.push_back(to_json(*value));
    }
  }
  return decoded;
}

class StandinTest : public ::testing::Test {
 protected:
  // The base environment points the endpoint at port_, uses the shared token and the temporary
  // profile, and sets a 400 ms filter time. Entries in extra replace or add to these.
  std::map<std::string, std::string> environment(std::map<std::string, std::string> extra = {}) {
    std::map<std::string, std::string> env{{"VANTELO_MCP_ENDPOINT", "http://127.0.0.1:" + std::to_string(port_) + "/mcp"},
                                           {"VANTELO_MCP_AUTHORIZATION", kToken},
                                           {"VANTELO_MCP_PROFILE_DIR", profile_.path()},
                                           {"VANTELO_STANDIN_FILTER_MS", "400"}};
    for (auto& [name, value] : extra) env[name] = value;
    return env;
  }
  // The singleton lock is a symbolic link in the profile directory whose target carries the
  // owner's process id.
  std::string lock_path() const { return profile_.file(kSingletonLockName); }
  DecodedResponse call(const std::string& body) { return decode(round_trip(port_, post_request(body))); }

  harness::TempDir profile_;
  std::uint16_t port_ = harness::pick_free_port();
};

constexpr const char* kCreateCanvas =
    R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"create_canvas","arguments":{"width":6,"height":4}}})";
constexpr const char* kFilterWithProgress =
    R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"apply_filter","arguments":{"filter":"invert"},"_meta":{"progressToken":"t"}}})";

// The second instance must exit with 1 and leave the first one's link unchanged; a clean stop
// removes the link.
TEST_F(StandinTest, KeepsItsSingletonLockWhileRunning) {
  StandinProcess standin(environment());
  ASSERT_TRUE(standin.wait_until_listening());
  const auto target = read_link(lock_path());
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(pid_from_lock_target(*target), standin.pid());

  StandinProcess second(environment());
  EXPECT_EQ(second.wait_exit(), 1) << "a second instance must not start";
  EXPECT_EQ(read_link(lock_path()), target);

  EXPECT_EQ(standin.stop(), 0);
  EXPECT_FALSE(read_link(lock_path()).has_value());
}

TEST_F(StandinTest, ReplacesALockLeftByADeadProcess) {
  // A lock link whose process id no running process holds. The new instance must replace it with
  // its own, and remove it after SIGINT.
  ASSERT_EQ(::symlink("elsewhere-2147483646", lock_path().c_str()), 0);
  StandinProcess standin(environment());
  ASSERT_TRUE(standin.wait_until_listening());
  EXPECT_EQ(pid_from_lock_target(read_link(lock_path()).value_or("")), standin.pid());
  EXPECT_EQ(standin.stop(SIGINT), 0);
  EXPECT_FALSE(read_link(lock_path()).has_value());
}

TEST_F(StandinTest, RefusesRequestsItCannotServe) {
  StandinProcess standin(environment());
  ASSERT_TRUE(standin.wait_until_listening());
  const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  struct Case {
    const char* desc;
    std::string request;
    int status;
    std::string body;
  };
  // Each refusal has an empty body except the parse error, which answers with id null because no
  // id could be read. A notification gets 202 and no body.
  const Case cases[] = {
      {"no token", post_request(ping, ""), 401, ""},
      {"wrong token", post_request(ping, "Bearer " + std::string(64, 'd')), 401, ""},
      {"other path", "POST /other HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 404, ""},
      {"GET", "GET /mcp HTTP/1.1\r\nAuthorization: " + kToken + "\r\n\r\n", 405, ""},
      {"no length", "POST /mcp HTTP/1.1\r\nAuthorization: " + kToken + "\r\n\r\n", 411, ""},
      {"not JSON", post_request("{"), 400, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"},
      {"notification", post_request(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"), 202, ""},
      {"ping", post_request(ping), 200, R"({"jsonrpc":"2.0","id":1,"result":{}})"},
  };
  for (const auto& c : cases) {
    DecodedResponse response = decode(round_trip(port_, c.request));
    EXPECT_EQ(response.status, c.status) << c.desc;
    EXPECT_EQ(response.body, c.body) << c.desc;
    // Every response, refused or not, must close the connection.
    EXPECT_EQ(response.headers["connection"], "close") << c.desc;
  }
}

TEST_F(StandinTest, WritesEachReplyFormInEachFraming) {
  struct Case {
    const char* reply;
    const char* framing;
    const char* content_type;
    const char* framing_header;  // header that must be present, or ""
    std::size_t progress_messages;
  };
  // The json form carries only the result, so it has no progress; the other forms carry two
  // progress notifications, then the result. framing_header names the one length header expected,
  // and close framing sends neither.
  const Case cases[] = {
      {"auto", "auto", "text/event-stream", "transfer-encoding", 2},
      {"json", "auto", "application/json", "content-length", 0},
      {"array", "chunked", "application/json", "transfer-encoding", 2},
      {"stream", "length", "text/event-stream", "content-length", 2},
      {"stream", "close", "text/event-stream", "", 2},
      {"json", "close", "application/json", "", 0},
  };
  for (const auto& c : cases) {
    const std::string desc = std::string(c.reply) + "/" + c.framing;
    // Each case starts a fresh process on a freshly picked port.
    port_ = harness::pick_free_port();
    StandinProcess standin(environment({{"VANTELO_STANDIN_REPLY", c.reply}, {"VANTELO_STANDIN_FRAMING", c.framing}}));
    ASSERT_TRUE(standin.wait_until_listening()) << desc;
    // A canvas is created first; the filter call is the reply being checked.
    ASSERT_EQ(call(kCreateCanvas).status, 200) << desc;
    DecodedResponse response = call(kFilterWithProgress);
    EXPECT_EQ(response.status, 200) << desc;
    EXPECT_EQ(response.headers["content-type"], c.content_type) << desc;
    for (const char* header : {"content-length", "transfer-encoding"}) {
      EXPECT_EQ(response.headers.count(header), std::string_view(header) == c.framing_header ? 1u : 0u)
          << desc << " " << header;
    }
    ASSERT_EQ(response.messages.size(), c.progress_messages + 1) << desc << ": " << response.body;
    for (std::size_t i = 0; i < c.progress_messages; ++i) {
      EXPECT_NE(response.messages[i].find(R"("method":"notifications/progress","params":{"progressToken":"t")"),
                std::string::npos)
          << desc;
    }
    EXPECT_NE(response.messages.back().find(R"({"jsonrpc":"2.0","id":2,"result":)"), std::string::npos) << desc;
    EXPECT_EQ(standin.stop(), 0) << desc;
  }
}

TEST_F(StandinTest, StopsAToolCallWhoseConnectionEndsAndServesOthersMeanwhile) {
  const std::string log_path = profile_.file("activity.log");
  ASSERT_EQ(::mkfifo(log_path.c_str(), 0600), 0);
  // Our own writer keeps the pipe open between the stand-in's lines.
  const UniqueFd log_reader(::open(log_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  // Opening the write end returns at once only because the non-blocking read end is already open;
  // with no reader, this open would block.
  const UniqueFd log_keeper(::open(log_path.c_str(), O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(log_reader && log_keeper);
  harness::LineReader log(log_reader.get());

  // A 30-second filter keeps the call running long enough to send a ping and cancel the call
  // during it.
  StandinProcess standin(environment({{"VANTELO_STANDIN_FILTER_MS", "30000"}, {"VANTELO_STANDIN_LOG", log_path}}));
  ASSERT_TRUE(standin.wait_until_listening());
  ASSERT_EQ(call(kCreateCanvas).status, 200);

  const UniqueFd slow = harness::connect_to_loopback(port_);
  ASSERT_TRUE(slow && send_all(slow.get(), post_request(kFilterWithProgress)));
  harness::LineReader stream(slow.get());
  // The first progress line, read from the slow socket itself, shows the call is under way before
  // the ping is sent.
  ASSERT_TRUE(stream.skip_until_containing(R"("progress":1,)", harness::Deadline(20s))) << "the first progress event arrives while the call runs";

  // A second connection is served while the filter call is still running.
  EXPECT_EQ(call(R"({"jsonrpc":"2.0","id":9,"method":"ping"})").body, R"({"jsonrpc":"2.0","id":9,"result":{}})");

  ::shutdown(slow.get(), SHUT_RDWR);
  EXPECT_TRUE(log.skip_until_containing("tools/call apply_filter (request 2) cancelled: the connection closed",
                                        harness::Deadline(20s)));
  EXPECT_EQ(standin.stop(), 0);
}

TEST_F(StandinTest, ListsTheExtraToolWhenItsFileIsInTheProfile) {
  harness::write_file(profile_.file(kExtraToolFile), "");
  // With page size 4, cursor "4" must return a page that starts with flip_canvas and has no
  // nextCursor, so it is the last page.
  StandinProcess standin(environment({{"VANTELO_STANDIN_PAGE_SIZE", "4"}}));
  ASSERT_TRUE(standin.wait_until_listening());
  const auto page = call(R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"cursor":"4"}})");
  ASSERT_EQ(page.messages.size(), 1u);
  EXPECT_NE(page.messages[0].find(R"("tools":[{"name":"flip_canvas")"), std::string::npos) << page.body;
  EXPECT_EQ(page.messages[0].find("nextCursor"), std::string::npos);
}

// Bad settings end the process with status 2, unlike the status 1 of a refused second instance.
TEST_F(StandinTest, RefusesABadEnvironment) {
  StandinProcess no_token(environment({{"VANTELO_MCP_AUTHORIZATION", "Bearer 123"}}));
  EXPECT_EQ(no_token.wait_exit(), 2);
  StandinProcess bad_framing(environment({{"VANTELO_STANDIN_FRAMING", "pigeon"}}));
  EXPECT_EQ(bad_framing.wait_exit(), 2);
}

}  // namespace
}  // namespace bridge::standin
