/*
 * Serves scripted HTTP replies on 127.0.0.1. An acceptor thread starts one worker per connection.
 * Each worker reads one request, asks the responder for a Script in accept order, and plays its
 * send, pause and gate-wait steps before ending the connection as the script says. Every byte
 * received is recorded under mutex_ in connections_, and changed_ is notified on each change so
 * that test threads can wait for a request or a client close. The destructor sets stopping_ and
 * closes a stop pipe, which wakes every wait. Free helpers build heads, JSON and event-stream
 * bodies, chunked encodings and a configuration for a port.
 */
#include "support/scripted_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "harness/descriptors.h"
#include "harness/loopback.h"
#include "platform/sigpipe.h"

namespace bridge::testing {
namespace {

enum class Wait { Ready, Stopping, TimedOut };

// Waits until `fd` is ready for `events` or `stop_fd` becomes readable; a
// negative `timeout_ms` waits without limit.
Wait wait_for_descriptor(int fd, short events, int stop_fd, int timeout_ms) {
  // With a negative fd, only the stop pipe is watched, which makes the call a stoppable sleep.
  pollfd entries[2] = {{stop_fd, POLLIN, 0}, {fd, events, 0}};
  const nfds_t count = fd >= 0 ? 2 : 1;
  for (;;) {
    const int ready = ::poll(entries, count, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    // The stop pipe is checked before fd. A poll error other than EINTR is also reported as
    // stopping.
    if (ready < 0 || entries[0].revents != 0) return Wait::Stopping;
    return ready == 0 ? Wait::TimedOut : Wait::Ready;
  }
}

// A pipe whose read end becomes readable (end of file) when the write end closes.
void open_signal_pipe(UniqueFd& read_end, UniqueFd& write_end) {
  if (!harness::open_pipe(read_end, write_end)) ADD_FAILURE() << "pipe failed";
}

// The declared body length of a request head (0 when it declares none).
std::size_t declared_length(std::string_view head) {
  std::string lower(head);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::size_t at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  // 17 is the length of the searched text, so parsing starts right after the colon. strtoull skips
  // the spaces that follow.
  return std::strtoull(lower.c_str() + at + 17, nullptr, 10);
}

const char* reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    // Any other code gets the phrase "Status", so response_head still writes a complete status
    // line.
    default: return "Status";
  }
}

}  // namespace

Gate::Gate() { open_signal_pipe(read_end_, write_end_); }

// Closing the write end makes the read end report end of file to every waiter at once, and from
// then on.
void Gate::open() {
  std::lock_guard<std::mutex> lock(mutex_);
  write_end_.reset();
}

Script& Script::send(std::string bytes) {
  steps_.push_back({Step::Kind::Send, std::move(bytes), {}, nullptr});
  return *this;
}

// For example, 10 bytes in pieces of 4 with a 5 ms gap become sends of 4, 4 and 2 bytes, each
// followed by a 5 ms pause, the last one included. Empty bytes add no step.
Script& Script::send_in_pieces(std::string_view bytes, std::size_t piece_size, std::chrono::milliseconds gap) {
  for (std::size_t at = 0; at < bytes.size(); at += piece_size) {
    send(std::string(bytes.substr(at, piece_size)));
    if (gap.count() > 0) pause(gap);
  }
  return *this;
}

Script& Script::pause(std::chrono::milliseconds duration) {
  steps_.push_back({Step::Kind::Pause, {}, duration, nullptr});
  return *this;
}

Script& Script::wait_for(std::shared_ptr<Gate> gate) {
  steps_.push_back({Step::Kind::Wait, {}, {}, std::move(gate)});
  return *this;
}

std::string response_head(int status, const std::vector<std::string>& headers) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason_phrase(status) + "\r\n";
  for (const std::string& header : headers) head += header + "\r\n";
  // The extra CRLF writes the blank line that ends the head.
  return head + "\r\n";
}

std::string json_response(std::string_view json, int status) {
  return response_head(status, {"Content-Type: application/json",
                                "Content-Length: " + std::to_string(json.size())}) +
         std::string(json);
}

std::string sse_event(std::string_view data) { return "event: message\ndata: " + std::string(data) + "\n\n"; }

// For example, "hello world!" in chunks of 5 becomes "5\r\nhello\r\n5\r\n
// worl\r\n2\r\nd!\r\n0\r\n\r\n". Sizes are lowercase hex, so a 26-byte chunk is "1a". An empty
// body gives only the terminator.
std::string chunked(std::string_view body, std::size_t chunk_size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t at = 0; at < body.size(); at += chunk_size) {
    const std::string_view piece = body.substr(at, chunk_size);
    std::string size;
    // Digits are inserted at the front, so the most significant comes first. A piece is never
    // empty, so at least one digit is written.
    for (std::size_t n = piece.size(); n > 0; n /= 16) size.insert(size.begin(), kHex[n % 16]);
    out += size + "\r\n";
    out += piece;
    out += "\r\n";
  }
  return out + "0\r\n\r\n";
}

Script json_reply(std::string_view json, int status) { return Script().send(json_response(json, status)); }

Script event_stream_reply(const std::vector<std::string>& messages, int status) {
  Script script;
  script.send(response_head(status, {"Content-Type: text/event-stream", "Cache-Control: no-cache"}));
  // Each event is its own send step, so the client receives the head and the events as separate
  // writes.
  for (const std::string& message : messages) script.send(sse_event(message));
  return script;
}

std::string request_body(std::string_view request) {
  const std::size_t end = request.find("\r\n\r\n");
  // Everything after the first blank line is returned; without a blank line the result is empty.
  return end == std::string_view::npos ? std::string() : std::string(request.substr(end + 4));
}

BridgeConfig config_for_port(std::uint16_t port) {
  BridgeConfig config;
  config.endpoint_host = "127.0.0.1";
  config.endpoint_port = port;
  config.authorization = "Bearer " + std::string(64, 'a');
  return config;
}

// Every connection gets a copy of the same script.
ScriptedServer::ScriptedServer(Script answer)
    : ScriptedServer(Responder([answer](const std::string&) { return answer; })) {}

ScriptedServer::ScriptedServer(Responder responder, std::uint16_t port) : responder_(std::move(responder)) {
  open_signal_pipe(stop_read_end_, stop_write_end_);
  listener_ = harness::open_tcp_socket(/*nonblocking=*/true);
  const int reuse = 1;
  ::setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  const auto bound = harness::bind_to_loopback(listener_.get(), port);
  if (!bound || ::listen(listener_.get(), 64) != 0) {
    ADD_FAILURE() << "cannot listen on 127.0.0.1: " << std::strerror(errno);
    return;
  }
  port_ = *bound;
  // The acceptor starts only after port_ is set and the listener is listening.
  acceptor_ = std::thread([this] { accept_loop(); });
}

// stopping_ is set under the lock and announced, so workers waiting for their turn in serve
// return. Closing the pipe then wakes every poll. The acceptor is joined before the workers
// because it is the only thread that appends to workers_.
ScriptedServer::~ScriptedServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  stop_write_end_.reset();  // wakes every thread
  if (acceptor_.joinable()) acceptor_.join();
  // The acceptor is gone, so workers_ no longer changes.
  for (std::thread& worker : workers_) worker.join();
}

void ScriptedServer::accept_loop() {
  for (;;) {
    if (wait_for_descriptor(listener_.get(), POLLIN, stop_read_end_.get(), -1) != Wait::Ready) return;
    UniqueFd socket = harness::accept_connection(listener_.get());
    // A connection that cannot be made non-blocking is dropped without being recorded.
    if (!socket || !harness::set_nonblocking(socket.get(), true)) continue;
    (void)suppress_sigpipe_on_socket(socket.get());
    std::lock_guard<std::mutex> lock(mutex_);
    // The record slot exists before its worker starts, so record never sees a missing index.
    // Indexes follow accept order.
    connections_.emplace_back();
    const std::size_t index = connections_.size() - 1;
    // The descriptor is released into the lambda, so the worker's UniqueFd becomes its only owner.
    workers_.emplace_back([this, index, fd = socket.release()] { serve(index, UniqueFd(fd)); });
    changed_.notify_all();
  }
}

void ScriptedServer::serve(std::size_t index, UniqueFd socket) {
  const bool complete = read_request(index, socket.get());
  // Responders run one at a time in the order the connections were
  // accepted, so that one that counts its calls gives the Nth script to the
  // Nth connection however the threads happen to be scheduled.
  std::string request;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // A worker whose request never completed still takes its turn and passes it on without calling
    // the responder. Later connections therefore never wait on it forever.
    changed_.wait(lock, [&] { return stopping_ || next_responder_ == index; });
    if (stopping_) return;
    // The request is copied under the lock. It holds every byte recorded so far, head and body.
    request = connections_[index].bytes;
  }
  std::optional<Script> answer;
  // The responder runs outside the lock, so it may call received or connection_count without
  // deadlock.
  if (complete) answer = responder_(request);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++next_responder_;
    changed_.notify_all();
  }
  // A responder that returns nothing gets its connection closed without a reply when `socket` is
  // destroyed.
  if (!answer) return;
  const Script& script = *answer;
  if (!run_script(index, script, socket.get())) return;
  switch (script.ending()) {
    case Script::Ending::Reset: {
      // Linger turned on with a zero time makes the close abortive, so the client sees a reset
      // instead of an orderly end.
      const linger abortive{1, 0};
      ::setsockopt(socket.get(), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
      return;  // closing now sends the reset
    }
    case Script::Ending::Close:
      ::shutdown(socket.get(), SHUT_WR);
      drain_until_client_closes(index, socket.get());
      return;
    case Script::Ending::StaySilent:
      // Nothing more is sent and the server side stays open until the client closes or the server
      // stops.
      drain_until_client_closes(index, socket.get());
      return;
  }
}

// Each block is recorded as it arrives, so tests can see a partial request. Returns true once the
// head and its declared body are in. End of file first marks the client closed; stopping returns
// false without a mark.
bool ScriptedServer::read_request(std::size_t index, int fd) {
  std::string bytes;
  std::size_t head_end = std::string::npos;
  char block[65536];
  for (;;) {
    if (wait_for_descriptor(fd, POLLIN, stop_read_end_.get(), -1) != Wait::Ready) return false;
    const ssize_t received = ::recv(fd, block, sizeof block, 0);
    // EAGAIN is possible because the socket is non-blocking and poll may report readiness that
    // recv then does not find.
    if (received < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (received <= 0) {
      record(index, {}, false, true);
      return false;
    }
    bytes.append(block, static_cast<std::size_t>(received));
    if (head_end == std::string::npos) {
      head_end = bytes.find("\r\n\r\n");
      if (head_end != std::string::npos) head_end += 4;
    }
    const bool complete =
        head_end != std::string::npos && bytes.size() >= head_end + declared_length(bytes.substr(0, head_end));
    // Only the new block is passed, because record appends to what is already stored.
    record(index, std::string_view(block, static_cast<std::size_t>(received)), complete, false);
    if (complete) return true;
  }
}

bool ScriptedServer::run_script(std::size_t index, const Script& script, int fd) {
  for (const Script::Step& step : script.steps()) {
    switch (step.kind) {
      case Script::Step::Kind::Send: {
        std::string_view rest = step.bytes;
        while (!rest.empty()) {
          // While waiting for room to send, input from the client is still read and recorded, so a
          // client that keeps sending cannot fill both directions.
          if (!wait_watching_client(index, fd, POLLOUT, -1, -1)) return false;
          const ssize_t sent = ::send(fd, rest.data(), rest.size(), send_flags());
          if (sent < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
          if (sent < 0) {  // the client went away
            record(index, {}, false, true);
            return false;
          }
          rest.remove_prefix(static_cast<std::size_t>(sent));
        }
        break;
      }
      case Script::Step::Kind::Pause:
        // With no events requested, only client input, a client close and the stop pipe can end
        // the wait early. A pause of 0 ms returns at once.
        if (!wait_watching_client(index, fd, 0, -1, static_cast<int>(step.duration.count()))) return false;
        break;
      case Script::Step::Kind::Wait:
        if (!wait_watching_client(index, fd, 0, step.gate->wait_descriptor(), -1)) return false;
        break;
    }
  }
  return true;
}

// Returns true when fd is ready for `events`, the gate is readable, or the timeout passes. Returns
// false when the server is stopping or the client has closed. The remaining time is recomputed on
// each pass, so client input does not lengthen a pause: with a 100 ms pause and data at 30 ms, the
// next poll waits about 70 ms.
bool ScriptedServer::wait_watching_client(std::size_t index, int fd, short events, int gate_fd, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int wait_ms = -1;
    if (timeout_ms >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // An overdue deadline becomes 0, so poll returns without blocking and the pause ends.
      wait_ms = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
    }
    pollfd entries[3] = {{stop_read_end_.get(), POLLIN, 0}, {fd, static_cast<short>(POLLIN | events), 0},
                         {gate_fd, POLLIN, 0}};
    // A negative gate_fd is left out by passing a count of 2.
    const int ready = ::poll(entries, gate_fd >= 0 ? 3 : 2, wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || entries[0].revents != 0) return false;
    if (ready == 0) return true;  // the pause is over
    // Any flag beyond the requested ones, such as input, hang-up or error, goes to recv, which
    // tells data from a close. POLLOUT alone falls through to true.
    if ((entries[1].revents & ~events) != 0) {
      // The client sent more, or closed its side (a peer that stopped
      // reading may never make the socket writable again): keep a record.
      char block[4096];
      const ssize_t received = ::recv(fd, block, sizeof block, 0);
      if (received < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (received <= 0) {
        record(index, {}, false, true);
        return false;
      }
      record(index, std::string_view(block, static_cast<std::size_t>(received)), false, false);
      continue;
    }
    return true;  // writable, or the gate is open
  }
}

// Records everything the client sends until it closes or the server stops.
void ScriptedServer::drain_until_client_closes(std::size_t index, int fd) {
  char block[4096];
  for (;;) {
    if (wait_for_descriptor(fd, POLLIN, stop_read_end_.get(), -1) != Wait::Ready) return;
    const ssize_t received = ::recv(fd, block, sizeof block, 0);
    if (received < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (received <= 0) {
      record(index, {}, false, true);
      return;
    }
    record(index, std::string_view(block, static_cast<std::size_t>(received)), false, false);
  }
}

void ScriptedServer::record(std::size_t index, std::string_view bytes, bool request_complete, bool client_closed) {
  std::lock_guard<std::mutex> lock(mutex_);
  Connection& connection = connections_[index];
  connection.bytes.append(bytes);
  // The flags are sticky: once set, they are never cleared.
  connection.request_complete = connection.request_complete || request_complete;
  connection.client_closed = connection.client_closed || client_closed;
  // The notification wakes both the test-side waits and the workers waiting for their turn.
  changed_.notify_all();
}

template <typename Predicate>
bool ScriptedServer::wait_until(std::chrono::milliseconds limit, Predicate done) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate is evaluated under the lock. The result is its final value, so a condition that
  // becomes true right at the limit still counts.
  return changed_.wait_for(lock, limit, [&] { return done(); });
}

std::optional<std::string> ScriptedServer::wait_for_request(std::size_t index, std::chrono::milliseconds limit) {
  // The index may not exist yet, so the size is checked before the entry is read.
  const bool arrived = wait_until(
      limit, [&] { return index < connections_.size() && connections_[index].request_complete; });
  if (!arrived) {
    ADD_FAILURE() << "request " << index << " did not arrive";
    return std::nullopt;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Entries are never removed, so the index is still valid after relocking.
  return connections_[index].bytes;
}

bool ScriptedServer::wait_for_client_close(std::size_t index, std::chrono::milliseconds limit) {
  const bool closed =
      wait_until(limit, [&] { return index < connections_.size() && connections_[index].client_closed; });
  if (!closed) ADD_FAILURE() << "the client did not close connection " << index;
  return closed;
}

std::string ScriptedServer::received(std::size_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // An index that does not exist gives an empty string rather than a failure.
  return index < connections_.size() ? connections_[index].bytes : std::string();
}

std::size_t ScriptedServer::connection_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_.size();
}

}  // namespace bridge::testing
