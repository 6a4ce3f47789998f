// DirectClient: the driver's own HTTP exchange with the application
// stand-in, the baseline the bridge is measured against. It does what the
// bridge does for one message and nothing more: a fresh connection to
// 127.0.0.1 per message, TCP_NODELAY, the bridge's own request head
// (build_request_head) and the body as two sends, then the response read
// until its body is complete. A JSON body is handed on whole, as it came; an
// event stream is decoded (chunked coding, data lines) and each event handed
// on as soon as it is complete.
//
// Thread rules: a client is used by one thread at a time; several clients
// may run at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/config.h"

namespace bridge::bench {

// A growable byte buffer that, unlike std::string, never fills the room it
// makes.
struct ByteBuffer {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  std::size_t capacity = 0;

  void grow(std::size_t new_capacity);
};

class DirectClient {
 public:
  using MessageCallback = std::function<void(std::string_view message)>;

  DirectClient(std::uint16_t port, const std::string& authorization);

  // One exchange; fails the run on any error or a status other than 200.
  void post(std::string_view body, const MessageCallback& on_message);

 private:
  BridgeConfig config_;
  ByteBuffer buffer_;  // kept across exchanges, so its memory is reused
  std::string event_;
};

}  // namespace bridge::bench
