/*
 * Serves one HTTP connection end to end: serve_connection reads and checks the request, then
 * serve_messages picks a reply format and framing, runs each JSON-RPC message through
 * McpService::handle and gathers the results in a ReplyComposer that writes through an
 * HttpReplyWriter. A ConnectionContext is lent to the service for the request; it forwards
 * progress notifications into the same ReplyComposer, and while a tool waits it polls the socket,
 * so a client that hangs up ends the work early. Everything runs on the connection's thread, and
 * the reply is complete before the write side is shut down.
 */
#include "app/connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "app/http_reply_writer.h"
#include "app/http_request.h"
#include "json/parser.h"

namespace bridge::standin {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kJsonType = "application/json";
constexpr std::string_view kStreamType = "text/event-stream";

// Gathers the messages of one HTTP reply and writes them in its format.
class ReplyComposer {
 public:
  ReplyComposer(int fd, ReplyFormat format, Framing framing) : writer_(fd, framing), format_(format) {}

  // In Stream form it returns false when the head or the event could not be sent; Array and Json
  // only collect here, so sending errors there show up in finish().
  bool add(std::string_view message) {
    switch (format_) {
      case ReplyFormat::Stream: {
        // The head goes out with the first message.
        if (!started_ && !writer_.start(200, kStreamType, "Cache-Control: no-cache\r\n")) return false;
        started_ = true;
        // Each message becomes one event: a message M is sent as "event: message", a "data: M"
        // line and an empty line.
        std::string event = "event: message\ndata: ";
        event += message;
        event += "\n\n";
        return writer_.write(event);
      }
      case ReplyFormat::Array:
        collected_.emplace_back(message);
        return true;
      case ReplyFormat::Json:
      case ReplyFormat::Auto:
        // One document holds one message: the reply, which comes last.
        collected_.assign(1, std::string(message));
        return true;
    }
    return false;
  }

  bool finish() {
    if (format_ == ReplyFormat::Stream) return writer_.finish();
    std::string body;
    // With Array, or when anything but exactly one message was kept, the messages are joined into
    // a JSON array: a notification n and a reply r give "[n,r]". A single Json reply goes out as
    // it is.
    if (format_ == ReplyFormat::Array || collected_.size() != 1) {
      body = "[";
      for (std::size_t i = 0; i < collected_.size(); ++i) body += (i == 0 ? "" : ",") + collected_[i];
      body += "]";
    } else {
      body = collected_.front();
    }
    // One held body: with ContentLength the whole response leaves in finish(), once its length is
    // known.
    return writer_.start(200, kJsonType) && writer_.write(body) && writer_.finish();
  }

  bool ok() const { return writer_.ok(); }
  // Whether anything of the reply has been sent.
  bool started() const { return started_; }

 private:
  HttpReplyWriter writer_;
  ReplyFormat format_;
  std::vector<std::string> collected_;
  bool started_ = false;
};

// The connection's side of a request in progress: notifications go into the
// reply, and waiting watches the socket for the client's going away.
class ConnectionContext final : public RequestContext {
 public:
  ConnectionContext(int fd, ReplyComposer& reply, bool forward_notifications)
      : fd_(fd), reply_(reply), forward_notifications_(forward_notifications) {}

  bool notify(std::string_view message) override {
    // With progress dropped (Json), this still reports whether the client is there, so a tool's
    // progress loop can stop after a hang-up.
    if (!forward_notifications_) return !gone_;
    return !gone_ && reply_.add(message) && reply_.ok();
  }

  // Returns true once the whole duration has passed with the client present, and false as soon as
  // it is seen gone.
  bool wait(std::chrono::milliseconds duration) override {
    const auto deadline = Clock::now() + duration;
    while (!gone_) {
      // Recomputed on each turn because poll can return early on stray input or EINTR: 200 ms
      // asked, with input after 30 ms, leaves 170 ms for the next poll.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return true;
      pollfd entry{fd_, POLLIN, 0};
      const int ready = ::poll(&entry, 1, static_cast<int>(left));
      // EINTR just goes round again with the time left; any other poll failure counts as a lost
      // client.
      if (ready < 0 && errno != EINTR) gone_ = true;
      if (ready > 0) check_peer();
    }
    return false;
  }

 private:
  // The socket is readable: the client closed its side, the connection
  // broke, or the client sent bytes after its request (read and dropped).
  void check_peer() {
    char scratch[512];
    const ssize_t got = ::recv(fd_, scratch, sizeof scratch, MSG_DONTWAIT);
    // MSG_DONTWAIT keeps this from blocking or waiting out the receive timeout; 0 bytes is an
    // orderly close, and an error other than would-block or EINTR is a broken connection.
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) gone_ = true;
  }

  int fd_;
  ReplyComposer& reply_;
  bool forward_notifications_;
  bool gone_ = false;
};

ReplyFormat choose_format(const StandinSettings& settings, const JsonValue& body) {
  // A batch is answered as an array unless streaming was asked for; for a single message a fixed
  // setting wins, and Auto streams only long-running tool calls. The format returned is never
  // Auto.
  if (body.is_array()) return settings.reply_format == ReplyFormat::Stream ? ReplyFormat::Stream : ReplyFormat::Array;
  if (settings.reply_format != ReplyFormat::Auto) return settings.reply_format;
  return McpService::is_long_running(body) ? ReplyFormat::Stream : ReplyFormat::Json;
}

Framing choose_framing(const StandinSettings& settings, ReplyFormat format) {
  if (settings.framing != Framing::Auto) return settings.framing;
  // A stream's length is unknown when its first event goes out, so it needs chunks.
  return format == ReplyFormat::Stream ? Framing::Chunked : Framing::ContentLength;
}

Framing plain_framing(const StandinSettings& settings) {
  // Error and 202 replies never stream, so Auto means a Content-Length body for them.
  return settings.framing == Framing::Auto ? Framing::ContentLength : settings.framing;
}

// Chooses between a 202 acknowledgement and silence when nothing was replied: true when the
// message, or any element of a batch, expects an answer.
bool contains_request(const JsonValue& body) {
  if (!body.is_array()) return McpService::is_request(body);
  for (const JsonValue& message : body.items()) {
    if (McpService::is_request(message)) return true;
  }
  return false;
}

void set_receive_timeout(int fd, std::chrono::seconds timeout) {
  // SO_RCVTIMEO makes each blocking recv give up after the timeout, so a silent client cannot hold
  // the thread.
  timeval value{};
  value.tv_sec = static_cast<time_t>(timeout.count());
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
}

// Serves the JSON-RPC body: one message or a batch.
void serve_messages(int fd, const JsonValue& body, McpService& service, const StandinSettings& settings) {
  const ReplyFormat format = choose_format(settings, body);
  ReplyComposer reply(fd, format, choose_framing(settings, format));
  // Notifications are forwarded for Array and Stream only; Json keeps just the final reply.
  ConnectionContext context(fd, reply, format != ReplyFormat::Json);
  std::size_t replies = 0;
  auto serve_one = [&](const JsonValue& message) {
    if (auto text = service.handle(message, context)) {
      reply.add(*text);
      ++replies;
    }
  };
  // An empty array falls through to serve_one(body) with the array itself, which the service
  // refuses as not an object, giving one Invalid Request error.
  if (body.is_array() && !body.items().empty()) {
    for (const JsonValue& message : body.items()) serve_one(message);
  } else {
    serve_one(body);
  }
  // Without any reply, only a body of notifications and responses is answered, with 202; a body
  // holding a request that was cancelled simply gets no answer.
  if (replies > 0) {
    reply.finish();
  } else if (!reply.started() && !contains_request(body)) {
    // Notifications and responses only: acknowledged without a body.
    write_simple_reply(fd, choose_framing(settings, ReplyFormat::Json), 202, {}, {});
  }
  // A cancelled request gets no reply: the connection just ends.
}

}  // namespace

void serve_connection(UniqueFd socket, McpService& service, const StandinSettings& settings, const ActivityLog& log) {
  const int fd = socket.get();
  // Bounds each wait of read_http_request for the next piece of the request.
  set_receive_timeout(fd, std::chrono::seconds(10));
  const RequestReadResult read = read_http_request(fd);
  const Framing framing = plain_framing(settings);
  if (!read.request) {
    // Status 0 means the client went away or sent nothing, and that gets no answer.
    if (read.error_status != 0) write_simple_reply(fd, framing, read.error_status, {}, {});
    return;
  }
  const HttpRequest& request = *read.request;
  if (request.target != "/mcp") {
    write_simple_reply(fd, framing, 404, {}, {});
    return;
  }
  if (request.method != "POST") {
    // No server-initiated stream (GET) and no sessions (DELETE).
    write_simple_reply(fd, framing, 405, {}, {}, "Allow: POST\r\n");
    return;
  }
  const std::string* authorization = request.header("authorization");
  // The whole header value is compared byte for byte, "Bearer " included, so any difference in
  // case or spacing is refused.
  if (authorization == nullptr || *authorization != settings.authorization) {
    log.write("refused a request without the right token");
    write_simple_reply(fd, framing, 401, {}, {}, "WWW-Authenticate: Bearer\r\n");
    return;
  }
  const auto body = parse_json(request.body);
  if (!body) {
    log.write("refused a body that is not JSON");
    // A JSON-RPC parse error carries a null id because no id can be read from a body that does not
    // parse.
    write_simple_reply(fd, framing, 400, kJsonType,
                       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})");
    return;
  }
  // Once this returns, the write side is shut down so the client sees the reply end before the
  // socket closes with `socket`.
  serve_messages(fd, *body, service, settings);
  ::shutdown(fd, SHUT_WR);
}

}  // namespace bridge::standin
