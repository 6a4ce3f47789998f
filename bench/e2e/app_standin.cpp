/*
 * Serves canned MCP replies over loopback from one epoll thread. AppStandIn's constructor sets up
 * a nonblocking listener and an eventfd, then starts a thread that runs an EventLoop over both;
 * the destructor signals the eventfd so the loop returns, and joins the thread. The loop accepts
 * connections and buffers each one's input until complete_body finds a whole request. It then lets
 * answer choose a reply from the id, method and tool name, and queues that reply as segments in
 * the connection's Reply. Reply::flush writes with sendmsg and resumes where the socket stopped; a
 * connection that is done or broken is erased, which closes it. Requests for the "slow" tool wait
 * in a min-heap of timers that also sets the epoll_wait timeout.
 */
#include "app_standin.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <queue>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "harness/loopback.h"
#include "payloads.h"
#include "support.h"

namespace bridge::bench {
namespace {

// Upper bound on the data of one chunk in send_chunked: a text of 150 KiB goes out as chunks of
// 64, 64 and 22 KiB.
constexpr std::size_t kChunkSize = 64 * 1024;
// Ends with the field name, so each caller appends the number and the blank line.
constexpr std::string_view kJsonHead =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: ";
constexpr std::string_view kChunkedStreamHead =
    "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
    "Connection: close\r\nTransfer-Encoding: chunked\r\n\r\n";
// Has no Content-Length and no chunked coding, so the body ends only when the connection closes.
constexpr std::string_view kClosedStreamHead =
    "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n";
// The reply to a request without an id, which answer treats as a notification.
constexpr std::string_view kAccepted = "HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
// Together with kEventEnd this frames one server-sent event; the blank line ends the event.
constexpr std::string_view kEventStart = "event: message\ndata: ";
constexpr std::string_view kEventEnd = "\n\n";

// The text of a JSON member in a compact request: a string's content, or a
// scalar's text. Good enough for the requests this benchmark sends.
std::string_view member_text(std::string_view body, std::string_view key) {
  // The pattern is "key": with no space allowed after the colon, which is why the request must be
  // compact.
  std::string pattern;
  pattern.reserve(key.size() + 3);
  pattern += '"';
  pattern += key;
  pattern += "\":";
  // The first match anywhere in the body wins, nested or not; this is how "name" and
  // "progressToken" are found inside params.
  const std::size_t at = body.find(pattern);
  // A missing key gives an empty view, which answer reads as a request without an id.
  if (at == std::string_view::npos) return {};
  std::size_t start = at + pattern.size();
  // A quoted value runs to the next quote, with no escape handling. For {"id":7,"method":"ping"},
  // "method" gives ping, and "id" is not quoted, so the branch below returns 7.
  if (start < body.size() && body[start] == '"') {
    const std::size_t end = body.find('"', start + 1);
    return body.substr(start + 1, end - start - 1);
  }
  // A scalar runs to the next comma or closing brace.
  const std::size_t end = body.find_first_of(",}", start);
  return body.substr(start, end - start);
}

std::size_t member_number(std::string_view body, std::string_view key) {
  const std::string_view text = member_text(body, key);
  // The copy adds the terminator that a view lacks. strtoull stops at the first non-digit and
  // gives 0 for empty text, so a missing size or count becomes 0.
  return static_cast<std::size_t>(std::strtoull(std::string(text).c_str(), nullptr, 10));
}

// What goes back on one connection: segments, each written by a send
// sequence of its own, over bytes owned here or by the payload cache.
class Reply {
 public:
  // Returns a view of the stored copy, which stays usable as a segment part until the Reply is
  // destroyed with its connection.
  std::string_view keep(std::string text) { return owned_.emplace_back(std::move(text)); }
  // Each call adds one segment. flush writes only the front segment with each sendmsg, so separate
  // segments never share a send.
  void send(std::vector<std::string_view> parts) { segments_.push_back(std::move(parts)); }

  // Frames `parts` (one logical text) as chunks of at most kChunkSize bytes,
  // each chunk its own segment; `last` adds the closing chunk.
  void send_chunked(const std::vector<std::string_view>& parts, bool last) {
    std::size_t total = 0;
    for (const auto part : parts) total += part.size();
    std::size_t index = 0;
    std::size_t offset = 0;
    // Example: parts of 21, 30, 100000, 5 and 2 bytes total 100058, which go out as a chunk of
    // 65536 bytes headed "10000" and one of 34522 bytes headed "86da".
    while (total > 0) {
      const std::size_t size = std::min(total, kChunkSize);
      char line[32];
      // The chunk-size line: the size in lowercase hex, then CRLF.
      const int length = std::snprintf(line, sizeof line, "%zx\r\n", size);
      std::vector<std::string_view> segment{keep(std::string(line, static_cast<std::size_t>(length)))};
      // Copies slices of the parts into the segment, and index and offset carry the position
      // across chunk boundaries.
      for (std::size_t left = size; left > 0;) {
        const std::string_view part = parts[index].substr(offset);
        const std::size_t take = std::min(left, part.size());
        // An empty part yields no iovec; the check below still moves past it, because offset 0
        // equals its size.
        if (take > 0) segment.push_back(part.substr(0, take));
        left -= take;
        offset += take;
        if (offset == parts[index].size()) {
          ++index;
          offset = 0;
        }
      }
      total -= size;
      // The CRLF that ends this chunk's data. On the final chunk of a last text, the zero-size
      // chunk and the blank line that end the body follow it.
      segment.push_back(total == 0 && last ? "\r\n0\r\n\r\n" : "\r\n");
      send(std::move(segment));
    }
  }

  // Writes as much as the socket takes; true when everything was sent.
  // Fails (false with `broken` set) when the peer went away.
  bool flush(int fd, bool& broken) {
    while (!segments_.empty()) {
      std::vector<std::string_view>& parts = segments_.front();
      // At most 64 iovecs per sendmsg. A longer segment takes several passes, because part_ and
      // offset_ keep the progress.
      iovec pieces[64];
      int count = 0;
      for (std::size_t i = part_; i < parts.size() && count < 64; ++i) {
        // Only the first piece resumes partway, at offset_.
        const std::string_view part = i == part_ ? parts[i].substr(offset_) : parts[i];
        pieces[count++] = {const_cast<char*>(part.data()), part.size()};
      }
      msghdr message{};
      message.msg_iov = pieces;
      message.msg_iovlen = static_cast<std::size_t>(count);
      // MSG_NOSIGNAL makes a vanished peer an EPIPE error here instead of a SIGPIPE.
      const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) continue;
        // The socket is full. The return is false with broken unset, so the caller waits for
        // EPOLLOUT and calls again.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
        broken = true;
        return false;
      }
      auto left = static_cast<std::size_t>(sent);
      // Retires fully sent pieces. With pieces of 10, 20 and 5 bytes and 25 bytes sent, the first
      // is retired and the loop stops with part_ 1 and offset_ 15.
      while (part_ < parts.size() && left >= parts[part_].size() - offset_) {
        left -= parts[part_].size() - offset_;
        ++part_;
        offset_ = 0;
      }
      offset_ += left;
      // When the whole segment has gone out, the next segment starts from its first piece.
      if (part_ == parts.size()) {
        segments_.pop_front();
        part_ = 0;
        offset_ = 0;
      }
    }
    return true;
  }

 private:
  std::deque<std::string> owned_;  // a deque never moves its elements
  // Pending segments, the front one possibly partly sent; each holds views into owned_, the
  // constants above or the payload cache.
  std::deque<std::vector<std::string_view>> segments_;
  std::size_t part_ = 0;    // progress in the front segment
  std::size_t offset_ = 0;
};

void reply_json(Reply& reply, std::string text) {
  // The body is stored first, because its size gives the Content-Length value.
  const std::string_view body = reply.keep(std::move(text));
  reply.send({kJsonHead, reply.keep(std::to_string(body.size()) + "\r\n\r\n"), body});
}

void reply_blob(Reply& reply, std::string_view id, std::string_view form, std::size_t size) {
  // A reference into the process-wide cache, so the payload is not copied for each reply.
  const std::string& payload = base64_payload(size);
  const std::string_view prefix = reply.keep(blob_result_prefix(id));
  if (form == "json") {
    // The Content-Length covers the three body parts; the head's own parts are not counted.
    const std::size_t length = prefix.size() + payload.size() + kBlobSuffix.size();
    reply.send({kJsonHead, reply.keep(std::to_string(length) + "\r\n\r\n"), prefix, payload, kBlobSuffix});
  } else if (form == "chunked") {
    reply.send({kChunkedStreamHead});
    // The head goes in a segment of its own, and the single event is then split into chunks of at
    // most 64 KiB.
    reply.send_chunked({kEventStart, prefix, payload, kBlobSuffix, kEventEnd}, true);
  } else {
    // The whole event is one segment, and closing the connection after it marks the end.
    reply.send({kClosedStreamHead, kEventStart, prefix, payload, kBlobSuffix, kEventEnd});
  }
}

void reply_progress(Reply& reply, std::string_view id, std::string_view token, int count) {
  reply.send({kChunkedStreamHead});
  for (int step = 1; step <= count; ++step) {
    // last is false, so each notification becomes its own chunk and segment and reaches the socket
    // by sends of its own. A count of 0 or less sends only the result.
    reply.send_chunked({kEventStart, reply.keep(progress_notification(token, step, count)), kEventEnd}, false);
  }
  reply.send_chunked({kEventStart, reply.keep(progress_result(id, count)), kEventEnd}, true);
}

// The reply to one complete request body.
void answer(Reply& reply, std::string_view body) {
  const std::string_view id = member_text(body, "id");
  const std::string_view method = member_text(body, "method");
  // An id of 0 comes back as the text "0", which is not empty, so only a request with no id member
  // counts as a notification.
  if (id.empty()) {
    reply.send({kAccepted});
  } else if (method == "initialize") {
    reply_json(reply, initialize_result(id));
  } else if (method == "tools/call") {
    const std::string_view name = member_text(body, "name");
    if (name == "blob") {
      reply_blob(reply, id, member_text(body, "form"), member_number(body, "size"));
    } else if (name == "progress") {
      reply_progress(reply, id, member_text(body, "progressToken"), static_cast<int>(member_number(body, "count")));
    } else {
      // Every other tool name, including "echo", gets the small result. "slow" never reaches this
      // point because serve takes it first.
      reply_json(reply, small_call_result(id));
    }
  } else {
    // Any other method with an id, such as "ping", gets an empty result.
    reply_json(reply, empty_result(id));
  }
}

struct Connection {
  UniqueFd socket;
  std::string input;
  // Set once a complete request has been read; from then on, events for this socket only drive
  // writing.
  bool answered = false;
  bool delayed = false;  // waiting for its timer
  Reply reply;
};

// The body of the request in `input` once it is complete, or nothing yet.
std::optional<std::string_view> complete_body(const std::string& input) {
  const std::size_t head_end = input.find("\r\n\r\n");
  if (head_end == std::string::npos) return std::nullopt;
  constexpr std::string_view kLength = "Content-Length: ";
  // Searches back from the end of the head for the exact, case-sensitive field name. Without it
  // the length is 0 and the body is empty.
  const std::size_t field = input.rfind(kLength, head_end);
  const std::size_t length =
      field == std::string::npos ? 0 : static_cast<std::size_t>(std::strtoull(input.c_str() + field + kLength.size(), nullptr, 10));
  const std::size_t body_start = head_end + 4;
  // Example: a head ending at byte 100 with Content-Length 50 needs at least 154 bytes of input.
  if (input.size() < body_start + length) return std::nullopt;
  return std::string_view(input).substr(body_start, length);
}

// The delayed replies, earliest first.
struct Timer {
  Clock::time_point due;
  int fd;
  // Used through std::greater in timers_, which turns the priority queue into a min-heap on due.
  bool operator>(const Timer& other) const { return due > other.due; }
};

class EventLoop {
 public:
  EventLoop(int listener, int stop_event) : listener_(listener), stop_event_(stop_event) {
    epoll_ = UniqueFd(::epoll_create1(EPOLL_CLOEXEC));
    if (!epoll_) fail("epoll_create1 failed");
    // Both are level-triggered, so input left unread wakes the loop again.
    watch(listener_, EPOLLIN, EPOLL_CTL_ADD);
    watch(stop_event_, EPOLLIN, EPOLL_CTL_ADD);
  }

  void run() {
    epoll_event events[256];
    for (;;) {
      // Sleeps until the earliest timer is due, or indefinitely when no timer is pending.
      const int count = ::epoll_wait(epoll_.get(), events, 256, next_timeout_ms());
      // An EINTR leaves count negative, which skips the event loop and still checks the timers.
      if (count < 0 && errno != EINTR) fail("epoll_wait failed");
      for (int i = 0; i < count; ++i) {
        const int fd = events[i].data.fd;
        // Returning ends the thread's loop, and destroying the EventLoop erases every connection.
        if (fd == stop_event_) return;
        if (fd == listener_) {
          accept_all();
        } else if (auto found = connections_.find(fd); found != connections_.end()) {
          serve(*found->second);
        }
      }
      fire_due_timers();
    }
  }

 private:
  void watch(int fd, std::uint32_t events, int operation) {
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    if (::epoll_ctl(epoll_.get(), operation, fd, &event) != 0) fail("epoll_ctl failed");
  }

  void accept_all() {
    for (;;) {
      // Drains the whole accept queue in one wake-up.
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        // The queue is empty, or accept failed for a reason other than the two retried above;
        // either way the loop stops until the next wake-up.
        return;  // EAGAIN: the queue is empty
      }
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      auto connection = std::make_unique<Connection>();
      connection->socket = UniqueFd(fd);
      connections_.emplace(fd, std::move(connection));
      // A new socket is watched for input only, until serve switches it to output.
      watch(fd, EPOLLIN, EPOLL_CTL_ADD);
    }
  }

  void serve(Connection& connection) {
    if (connection.delayed) {
      close(connection);  // only a hang-up or an error wakes a delayed one
      return;
    }
    // An answered connection only wakes here for EPOLLOUT, to resume its reply.
    if (connection.answered) {
      write_reply(connection);
      return;
    }
    char block[16384];
    // Reads until EAGAIN, so all pending input is buffered before it is parsed.
    for (;;) {
      const ssize_t received = ::recv(connection.socket.get(), block, sizeof block, 0);
      if (received > 0) {
        connection.input.append(block, static_cast<std::size_t>(received));
        continue;
      }
      if (received < 0 && errno == EINTR) continue;
      if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      close(connection);  // the peer went away before its request was complete
      return;
    }
    const std::optional<std::string_view> body = complete_body(connection.input);
    // The request is still incomplete, so the connection waits for more input.
    if (!body) return;
    connection.answered = true;
    if (member_text(*body, "name") == "slow") {
      // Missing delay_ms gives a delay of 0, which fires on the next pass through fire_due_timers.
      const auto delay = std::chrono::milliseconds(member_number(*body, "delay_ms"));
      connection.delayed = true;
      timers_.push({Clock::now() + delay, connection.socket.get()});
      // An empty event mask still reports EPOLLHUP and EPOLLERR, which is what makes the close in
      // the delayed branch above reachable.
      watch(connection.socket.get(), 0, EPOLL_CTL_MOD);
      return;
    }
    answer(connection.reply, *body);
    write_reply(connection);
  }

  void write_reply(Connection& connection) {
    bool broken = false;
    // A fully sent reply also closes the connection, as every reply head promises Connection:
    // close.
    if (connection.reply.flush(connection.socket.get(), broken) || broken) {
      close(connection);
      return;
    }
    watch(connection.socket.get(), EPOLLOUT, EPOLL_CTL_MOD);
  }

  // Erasing destroys the Connection, and its UniqueFd closes the socket.
  void close(Connection& connection) { connections_.erase(connection.socket.get()); }

  int next_timeout_ms() const {
    if (timers_.empty()) return -1;
    // Rounds up so the wait never ends before the timer is due: 2.3 ms left gives 3. An overdue
    // timer gives 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(timers_.top().due - Clock::now()).count();
    return static_cast<int>(std::max<std::int64_t>(left, 0));
  }

  void fire_due_timers() {
    const Clock::time_point now = Clock::now();
    while (!timers_.empty() && timers_.top().due <= now) {
      const int fd = timers_.top().fd;
      timers_.pop();
      const auto found = connections_.find(fd);
      // The connection hung up while it waited, and was closed by serve.
      if (found == connections_.end()) continue;
      Connection& connection = *found->second;
      connection.delayed = false;
      // The id is parsed again from the kept input; complete_body succeeded before delayed was
      // set, so dereferencing it here is sound.
      reply_json(connection.reply, small_call_result(member_text(*complete_body(connection.input), "id")));
      write_reply(connection);
    }
  }

  int listener_;
  int stop_event_;
  UniqueFd epoll_;
  std::unordered_map<int, std::unique_ptr<Connection>> connections_;
  std::priority_queue<Timer, std::vector<Timer>, std::greater<Timer>> timers_;
};

}  // namespace

AppStandIn::AppStandIn() {
  listener_ = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  const int one = 1;
  ::setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Binding runs only when the socket was created; the result is the port that was bound.
  const auto bound = listener_ ? harness::bind_to_loopback(listener_.get()) : std::nullopt;
  // A large backlog keeps bursts of connections from the driver and the bridge from being refused.
  if (!bound || ::listen(listener_.get(), 4096) != 0) fail("the application stand-in cannot listen");
  port_ = *bound;
  stop_event_ = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!stop_event_) fail("eventfd failed");
  // The thread starts last, after every member it reads has been set.
  thread_ = std::thread([this] { run(); });
}

AppStandIn::~AppStandIn() {
  const std::uint64_t one = 1;
  // Adding 1 to the eventfd counter makes it readable, which makes the loop return before the
  // join.
  write_all(stop_event_.get(), reinterpret_cast<const char*>(&one), sizeof one);
  thread_.join();
}

void AppStandIn::run() {
  EventLoop loop(listener_.get(), stop_event_.get());
  loop.run();
}

}  // namespace bridge::bench
