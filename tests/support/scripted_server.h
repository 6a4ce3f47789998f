// ScriptedServer: a fake application endpoint for tests. An HTTP server on
// 127.0.0.1 (ephemeral port, threads inside the test process) that answers
// each connection with a Script: exactly which bytes go back, in which
// writes, with which pauses, and how the connection ends (closed, reset or
// left silent until the client closes). It records every request's full
// bytes (head and body) and lets a test wait for the Nth request and for the
// client closing its side (how a cancellation shows).
//
// Usage:
//
//   ScriptedServer server(json_reply(R"({"jsonrpc":"2.0","id":1,"result":{}})"));
//   RecordingSink sink;
//   ExchangeResult result = post_to_app(server.config(), body, nullptr, std::nullopt, sink);
//   std::optional<std::string> request = server.wait_for_request(0);
//
//   // A fake application that answers by method (called on server threads):
//   ScriptedServer app([](const std::string& request) {
//     if (request_body(request).find("\"ping\"") != std::string::npos) return json_reply(R"({...})");
//     return Script().send(response_head(200, {"Content-Type: text/event-stream"}))
//                    .send(sse_event(R"({...})")).then_stay_silent();
//   });
//
// The server reads a whole request (head, then Content-Length bytes of body)
// before it runs the script. Responders are called one at a time, in the
// order the connections were accepted. Every connection gets a thread of its own, so
// connections are served concurrently. Waiting functions take a generous
// limit and report a test failure instead of hanging. Pauses are real sleeps:
// a test must never depend on their length for its result, only use them to
// make a split or a wait likely. The destructor stops every thread at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/config.h"
#include "base/unique_fd.h"

namespace bridge::testing {

// Long enough never to expire on a loaded machine; only a broken test waits it out.
inline constexpr std::chrono::seconds kWaitLimit{30};

// A one-shot signal: a script can hold its answer until the test opens the
// gate. Opening is final; any number of scripts may wait on one gate.
class Gate {
 public:
  Gate();
  void open();
  int wait_descriptor() const { return read_end_.get(); }  // readable once open

 private:
  std::mutex mutex_;
  UniqueFd read_end_;
  UniqueFd write_end_;  // closed by open()
};

// What the server does after it has read a request.
class Script {
 public:
  enum class Ending { Close, Reset, StaySilent };
  struct Step {
    enum class Kind { Send, Pause, Wait } kind;
    std::string bytes;                   // Send
    std::chrono::milliseconds duration;  // Pause
    std::shared_ptr<Gate> gate;          // Wait
  };

  // One write of exactly these bytes (the client may still see them split).
  Script& send(std::string bytes);
  // `bytes` as writes of `piece_size` bytes, each followed by `gap` (if any).
  Script& send_in_pieces(std::string_view bytes, std::size_t piece_size,
                         std::chrono::milliseconds gap = std::chrono::milliseconds(0));
  Script& pause(std::chrono::milliseconds duration);
  Script& wait_for(std::shared_ptr<Gate> gate);
  // How the connection ends after the last step; Close unless told otherwise.
  Script& then_close() { return end_with(Ending::Close); }
  // Closes with SO_LINGER 0: the client sees "connection reset".
  Script& then_reset() { return end_with(Ending::Reset); }
  // Sends nothing more and keeps the connection open until the client closes.
  Script& then_stay_silent() { return end_with(Ending::StaySilent); }

  const std::vector<Step>& steps() const { return steps_; }
  Ending ending() const { return ending_; }

 private:
  Script& end_with(Ending ending) {
    ending_ = ending;
    return *this;
  }
  std::vector<Step> steps_;
  Ending ending_ = Ending::Close;
};

// "HTTP/1.1 <status> <reason>" CR LF, each header line CR LF, then CR LF.
std::string response_head(int status, const std::vector<std::string>& headers = {});
// A whole response: application/json with a Content-Length.
std::string json_response(std::string_view json, int status = 200);
// One event-stream event carrying `data` on one "data:" line.
std::string sse_event(std::string_view data);
// `body` in chunked coding, chunks of at most `chunk_size` bytes, ended by
// the last chunk (size 0) and the final empty line.
std::string chunked(std::string_view body, std::size_t chunk_size);
// Scripts for the common answers: a JSON reply framed by its length, and an
// event stream of one event per message framed by closing the connection.
Script json_reply(std::string_view json, int status = 200);
Script event_stream_reply(const std::vector<std::string>& messages, int status = 200);

// The body of a recorded request (everything after the empty line).
std::string request_body(std::string_view request);
// A configured bridge (well-formed token) whose endpoint is 127.0.0.1:`port`.
BridgeConfig config_for_port(std::uint16_t port);

class ScriptedServer {
 public:
  // Called on the connection's thread with the request's full bytes; must be
  // safe to call from several threads at once.
  using Responder = std::function<Script(const std::string& request)>;

  // Answers every connection with the same script.
  explicit ScriptedServer(Script answer);
  // `port` 0 picks a free port; another port lets a test bring the
  // application up where the bridge found nothing listening before.
  explicit ScriptedServer(Responder responder, std::uint16_t port = 0);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  std::uint16_t port() const { return port_; }
  BridgeConfig config() const { return config_for_port(port_); }

  // The full bytes of the request on connection `index` (0-based, in the
  // order of acceptance) once it is complete; nothing, and a test failure,
  // when it does not come within `limit`.
  std::optional<std::string> wait_for_request(std::size_t index, std::chrono::milliseconds limit = kWaitLimit);
  // True once the client has closed connection `index` (end of stream or
  // reset seen by the server, also while a script pauses, waits or sends);
  // false, and a test failure, after `limit`.
  // Not observable after a script that ends with then_reset().
  bool wait_for_client_close(std::size_t index, std::chrono::milliseconds limit = kWaitLimit);
  // The bytes received so far on connection `index` (empty if no such one).
  std::string received(std::size_t index) const;
  std::size_t connection_count() const;

 private:
  struct Connection {
    std::string bytes;
    bool request_complete = false;
    bool client_closed = false;
  };

  void accept_loop();
  void serve(std::size_t index, UniqueFd socket);
  bool read_request(std::size_t index, int fd);
  // Runs the steps; false when the server stops or the client goes away
  // (which is recorded, also in the middle of a pause or a wait).
  bool run_script(std::size_t index, const Script& script, int fd);
  // Waits for `events` on `fd` (0 for none), `gate_fd` (if not negative) or
  // `timeout_ms` (if not negative) while watching the client's side of the
  // connection; false when the client has gone or the server stops.
  bool wait_watching_client(std::size_t index, int fd, short events, int gate_fd, int timeout_ms);
  void drain_until_client_closes(std::size_t index, int fd);
  void record(std::size_t index, std::string_view bytes, bool request_complete, bool client_closed);
  template <typename Predicate>
  bool wait_until(std::chrono::milliseconds limit, Predicate done);

  Responder responder_;
  UniqueFd listener_;
  std::uint16_t port_ = 0;
  UniqueFd stop_read_end_;   // readable once the server is stopping
  UniqueFd stop_write_end_;  // closed to stop every thread
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Connection> connections_;  // guarded by mutex_
  std::size_t next_responder_ = 0;      // guarded by mutex_: whose responder runs next
  bool stopping_ = false;               // guarded by mutex_
  std::vector<std::thread> workers_;    // guarded by mutex_
  std::thread acceptor_;
};

}  // namespace bridge::testing
