// EchoServer: a fast stand-in application for load tests. A few threads share
// one listener on 127.0.0.1; each takes a connection, reads the whole request
// (head, then Content-Length bytes of body), answers with a JSON reply that
// carries the request's id and an empty result, and closes. Unlike the
// ScriptedServer it keeps no record and no thread per connection, so tens of
// thousands of exchanges cost nothing that grows.
//
//   EchoServer app;
//   BridgeProcess bridge(environment pointing at app.port());
//   ... app.answered() counts the requests answered.
//
// A request is counted before its reply is sent, so whoever has read a reply
// finds it counted without waiting. The destructor stops every thread at
// once. answered() may be called from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "base/unique_fd.h"

namespace bridge::testing {

class EchoServer {
 public:
  // `on_replied`, when set, runs on the serving thread after each reply has
  // been sent, before the connection is closed.
  explicit EchoServer(int threads = 4, std::function<void()> on_replied = {});
  ~EchoServer();
  EchoServer(const EchoServer&) = delete;
  EchoServer& operator=(const EchoServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::size_t answered() const { return answered_.load(); }

 private:
  void serve();
  bool answer(int fd);

  UniqueFd listener_;
  std::uint16_t port_ = 0;
  UniqueFd stop_read_end_;   // readable once the server is stopping
  UniqueFd stop_write_end_;  // closed to stop every thread
  std::function<void()> on_replied_;
  std::atomic<std::size_t> answered_{0};
  std::vector<std::thread> threads_;
};

}  // namespace bridge::testing
