#include "direct_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/unique_fd.h"
#include "harness/loopback.h"
#include "support.h"
#include "transport/http_exchange.h"

namespace bridge::bench {
namespace {

constexpr std::size_t kReadBlock = 64 * 1024;

UniqueFd connect_to(std::uint16_t port) {
  // The socket is blocking, so connect, send and recv wait instead of failing with EAGAIN.
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in address = harness::loopback_address(port);
  if (!socket || ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    fail(std::string("direct connect failed: ") + std::strerror(errno));
  }
  const int one = 1;
  ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return socket;
}

void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    // A send of 0 bytes also fails the run.
    if (sent <= 0) fail(std::string("direct send failed: ") + std::strerror(errno));
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// The response of one connection, read into a growing buffer as it arrives
// (the memory is kept for the next exchange).
class ResponseStream {
 public:
  ResponseStream(int fd, ByteBuffer& buffer) : fd_(fd), buffer_(buffer) { buffer_.size = 0; }

  // Reads more; false at the end of the stream.
  bool read_more() {
    // Keeps at least kReadBlock bytes free, at least doubling the buffer: a full buffer of 64 KiB
    // grows to 128 KiB.
    if (buffer_.capacity - buffer_.size < kReadBlock) buffer_.grow(std::max(buffer_.capacity * 2, buffer_.size + kReadBlock));
    for (;;) {
      const ssize_t received = ::recv(fd_, buffer_.data.get() + buffer_.size, buffer_.capacity - buffer_.size, 0);
      if (received < 0 && errno == EINTR) continue;
      if (received < 0) fail(std::string("direct receive failed: ") + std::strerror(errno));
      buffer_.size += static_cast<std::size_t>(received);
      // A result of 0 means the peer closed the connection.
      return received > 0;
    }
  }

  std::string_view view() const { return {buffer_.data.get(), buffer_.size}; }
  void clear() { buffer_.size = 0; }
  void drop_front(std::size_t count) {
    std::memmove(buffer_.data.get(), buffer_.data.get() + count, buffer_.size - count);
    buffer_.size -= count;
  }

 private:
  int fd_;
  ByteBuffer& buffer_;
};

bool header_has(std::string_view head, std::string_view text) { return head.find(text) != std::string_view::npos; }

// Data lines of an event stream, decoded as they complete.
class EventDecoder {
 public:
  EventDecoder(std::string& event, const DirectClient::MessageCallback& on_message)
      : event_(event), on_message_(on_message) {
    // event_ belongs to the client and is cleared here, so one allocation serves every exchange.
    event_.clear();
  }

  void feed(std::string_view bytes) {
    while (!bytes.empty()) {
      const void* found = std::memchr(bytes.data(), '\n', bytes.size());
      if (found == nullptr) {
        // The rest of an unfinished line waits in partial_ until a later feed completes it.
        partial_.append(bytes);
        return;
      }
      const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
      // A line that arrived whole is handled in place, without a copy.
      if (partial_.empty()) {
        handle_line(bytes.substr(0, length));
      } else {
        partial_.append(bytes.substr(0, length));
        handle_line(partial_);
        partial_.clear();
      }
      bytes.remove_prefix(length + 1);
    }
  }

 private:
  void handle_line(std::string_view line) {
    // Accepts CRLF as well as LF line ends.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
      // A blank line ends the event; an event without any data line is dropped.
      if (has_data_) on_message_(event_);
      event_.clear();
      has_data_ = false;
    } else if (line.substr(0, 5) == "data:") {
      // Drops one optional space after "data:".
      line.remove_prefix(line.size() > 5 && line[5] == ' ' ? 6 : 5);
      // Several data lines in one event are joined with line feeds. Lines of other fields, such as
      // event:, are ignored.
      if (has_data_) event_ += '\n';
      event_ += line;
      has_data_ = true;
    }
  }

  std::string& event_;
  const DirectClient::MessageCallback& on_message_;
  std::string partial_;
  bool has_data_ = false;
};

}  // namespace

void ByteBuffer::grow(std::size_t new_capacity) {
  auto larger = std::make_unique_for_overwrite<char[]>(new_capacity);
  // Only the used bytes are copied; the new room stays uninitialized.
  if (size > 0) std::memcpy(larger.get(), data.get(), size);
  data = std::move(larger);
  capacity = new_capacity;
}

DirectClient::DirectClient(std::uint16_t port, const std::string& authorization) {
  config_.endpoint_host = "127.0.0.1";
  config_.endpoint_port = port;
  config_.authorization = authorization;
}

void DirectClient::post(std::string_view body, const MessageCallback& on_message) {
  UniqueFd socket = connect_to(config_.endpoint_port);
  send_all(socket.get(), build_request_head(config_, body.size()));
  send_all(socket.get(), body);

  ResponseStream stream(socket.get(), buffer_);
  std::size_t head_end;
  while ((head_end = stream.view().find("\r\n\r\n")) == std::string_view::npos) {
    if (!stream.read_more()) fail("direct response without a complete head");
  }
  const std::string head(stream.view().substr(0, head_end));
  // Compares only the status line's first 12 bytes, so a reason phrase is not checked.
  if (head.compare(0, 12, "HTTP/1.1 200") != 0) fail("direct response status is not 200");
  std::size_t position = head_end + 4;

  if (!header_has(head, "text/event-stream")) {
    constexpr std::string_view kLength = "Content-Length: ";
    const std::size_t field = head.find(kLength);
    if (field == std::string::npos) fail("direct JSON response without a content length");
    const std::size_t length = std::strtoull(head.c_str() + field + kLength.size(), nullptr, 10);
    while (stream.view().size() - position < length) {
      if (!stream.read_more()) fail("direct JSON response cut short");
    }
    // The view points into buffer_, so it lasts only until the next exchange.
    on_message(stream.view().substr(position, length));
    return;
  }

  EventDecoder events(event_, on_message);
  if (!header_has(head, "chunked")) {
    events.feed(stream.view().substr(position));
    for (;;) {  // until the application closes the connection
      stream.clear();
      // read_more returns false when the peer closes, which is the end of this kind of stream.
      // Clearing first is possible because the decoder has already taken or copied every byte.
      if (!stream.read_more()) return;
      events.feed(stream.view());
    }
  }
  for (;;) {
    std::size_t line_end;
    while ((line_end = stream.view().find("\r\n", position)) == std::string_view::npos) {
      if (!stream.read_more()) fail("direct event stream cut short");
    }
    // The chunk size is parsed as hex. A size of 0 ends the body, and any trailer after it is not
    // read.
    const std::size_t size = std::strtoull(stream.view().data() + position, nullptr, 16);
    if (size == 0) return;
    const std::size_t data = line_end + 2;
    // Waits for the chunk data and the CRLF that follows it.
    while (stream.view().size() < data + size + 2) {
      if (!stream.read_more()) fail("direct event stream cut short");
    }
    events.feed(stream.view().substr(data, size));
    position = data + size + 2;
    // Example: with position at 70000 in 120000 buffered bytes, the 70000 bytes already used are
    // dropped.
    if (position > stream.view().size() / 2) {  // drop what is done with, now and then
      stream.drop_front(position);
      position = 0;
    }
  }
}

}  // namespace bridge::bench
