#include "support/echo_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "json/parser.h"
#include "json/writer.h"
#include "platform/sigpipe.h"
#include "harness/descriptors.h"
#include "harness/loopback.h"

namespace bridge::testing {
namespace {

// Long enough never to expire on a loaded machine; only a broken bridge
// makes a connection wait it out.
constexpr int kReceiveLimitSeconds = 30;

// Builds the whole HTTP response for a body. When the body parses and has an "id" member, that
// value is written back as JSON; an unparsable body or a missing id gives null. Content-Length
// counts only the JSON, so id 7 gives {"jsonrpc":"2.0","id":7,"result":{}} and "Content-Length:
// 36".
std::string reply_for(const std::string& body) {
  const auto request = parse_json(body);
  const JsonValue* id = request ? find_member(*request, "id") : nullptr;
  const std::string json =
      R"({"jsonrpc":"2.0","id":)" + (id != nullptr ? to_json(*id) : std::string("null")) + R"(,"result":{}})";
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(json.size()) +
         "\r\n\r\n" + json;
}

// The head is lowercased so that the header name matches in any case. The search includes the
// preceding CRLF, so only a header at the start of a line counts. The offset 17 is the length of
// the searched text (2 + 15), so strtoull starts right after the colon and skips the spaces
// itself. With no such header the result is 0, and the request is complete once its head ends.
std::size_t declared_length(const std::string& head) {
  std::string lower = head;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t at = lower.find("\r\ncontent-length:");
  return at == std::string::npos ? 0 : std::strtoull(lower.c_str() + at + 17, nullptr, 10);
}

}  // namespace

EchoServer::EchoServer(int threads, std::function<void()> on_replied) : on_replied_(std::move(on_replied)) {
  if (!harness::open_pipe(stop_read_end_, stop_write_end_)) {
    ADD_FAILURE() << "pipe failed";
    return;
  }
  // Non-blocking, so that the threads that lose the race for a connection
  // go back to waiting instead of blocking in accept.
  listener_ = harness::open_tcp_socket(/*nonblocking=*/true);
  const int reuse = 1;
  ::setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  // On any failure, the object is left with port 0 and no threads, and the test is already marked
  // failed.
  const auto bound = harness::bind_to_loopback(listener_.get());
  if (!bound || ::listen(listener_.get(), SOMAXCONN) != 0) {
    ADD_FAILURE() << "cannot listen on 127.0.0.1: " << std::strerror(errno);
    return;
  }
  port_ = *bound;
  // The threads start last because they read listener_ and stop_read_end_ at once.
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { serve(); });
}

// Closing the write end makes the read end report end of file to all threads at once. A thread
// that is busy inside answer stops only after that exchange returns.
EchoServer::~EchoServer() {
  stop_write_end_.reset();
  for (std::thread& thread : threads_) thread.join();
}

void EchoServer::serve() {
  for (;;) {
    // The stop pipe is listed first and checked first, so stopping wins even when a connection is
    // also waiting.
    pollfd entries[2] = {{stop_read_end_.get(), POLLIN, 0}, {listener_.get(), POLLIN, 0}};
    const int ready = ::poll(entries, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || entries[0].revents != 0) return;
    UniqueFd connection = harness::accept_connection(listener_.get());
    if (!connection) continue;  // another thread took it
    // With a receive timeout, recv fails after 30 seconds without data. A client that sends half a
    // request then cannot hold a thread, and with it the destructor, forever.
    const timeval limit{kReceiveLimitSeconds, 0};
    ::setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    (void)suppress_sigpipe_on_socket(connection.get());
    // The callback runs only after the whole reply was sent. The connection closes when
    // `connection` leaves scope at the end of this iteration.
    if (answer(connection.get()) && on_replied_) on_replied_();
  }
}

// Reads until the head and Content-Length further bytes have arrived. Everything after the head is
// treated as the body. Returns false, with nothing counted, on a receive error, end of file or
// timeout before that point. It also returns false when a send fails, after counting. For example,
// a head that ends at byte 100 and declares 40 stops the reading once 140 bytes are held.
bool EchoServer::answer(int fd) {
  std::string bytes;
  char block[16384];
  std::size_t head_end = std::string::npos;
  for (;;) {
    const ssize_t received = ::recv(fd, block, sizeof block, 0);
    if (received < 0 && errno == EINTR) continue;
    if (received <= 0) return false;
    bytes.append(block, static_cast<std::size_t>(received));
    if (head_end == std::string::npos) {
      head_end = bytes.find("\r\n\r\n");
      // head_end now points past the blank line, at the first byte of the body.
      if (head_end != std::string::npos) head_end += 4;
    }
    if (head_end != std::string::npos && bytes.size() >= head_end + declared_length(bytes.substr(0, head_end))) break;
  }
  const std::string reply = reply_for(bytes.substr(head_end));
  // Counted before the reply goes out: a client that holds the reply finds
  // its request counted.
  answered_.fetch_add(1);
  std::size_t sent = 0;
  while (sent < reply.size()) {
    const ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, send_flags());
    if (n < 0 && errno == EINTR) continue;
    // A send that returns 0 is also treated as failure, so the loop cannot spin without progress.
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace bridge::testing
