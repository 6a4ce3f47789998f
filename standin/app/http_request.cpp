/*
 * Reads one request from a socket: bytes are gathered until head_end finds the empty line,
 * parse_request_head splits the head into method, target and lower-cased headers, and what follows
 * the head starts the body, which is then read up to its Content-Length. Each failure becomes the
 * status the caller should answer with, or 0 for no answer at all, and RequestLimits bounds the
 * sizes of the head and the body.
 */
#include "app/http_request.h"

#include <sys/socket.h>

#include <cerrno>
#include <charconv>

#include "platform/sigpipe.h"

namespace bridge::standin {
namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

std::string lower_case(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The end of the head (the index after its empty line), if it has arrived.
std::optional<std::size_t> head_end(std::string_view bytes) {
  // Both CR LF CR LF and a bare LF LF end a head, whichever comes first. For "GET /
  // HTTP/1.1\r\n\r\n" the CR LF pair starts at 14, so the head ends at 18.
  const std::size_t crlf = bytes.find("\r\n\r\n");
  const std::size_t lf = bytes.find("\n\n");
  if (crlf == std::string_view::npos && lf == std::string_view::npos) return std::nullopt;
  if (lf == std::string_view::npos || (crlf != std::string_view::npos && crlf < lf)) return crlf + 4;
  return lf + 2;
}

// One recv into `buffer`; false at the end of the stream or on an error.
bool receive_more(int fd, std::string& buffer) {
  // Appends what one recv returns, up to 16 KiB; EINTR retries, while the end of the stream, an
  // error or the socket's receive timeout give false.
  char block[16 * 1024];
  while (true) {
    const ssize_t got = ::recv(fd, block, sizeof block, 0);
    if (got > 0) {
      buffer.append(block, static_cast<std::size_t>(got));
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    return false;
  }
}

// Failures are not reported; the body read that follows notices a client that has gone.
void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), send_flags());
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

std::optional<std::size_t> parse_length(std::string_view text) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Only plain decimal digits that fill the whole text pass: "+5", "0x10", "" and a value too
  // large for size_t are refused.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

RequestReadResult refuse(int status) { return RequestReadResult{std::nullopt, status}; }

}  // namespace

const std::string* HttpRequest::header(std::string_view lower_case_name) const {
  const std::string* found = nullptr;
  // The loop does not stop at the first match, so the last header with the name wins.
  for (const auto& [name, value] : headers) {
    if (name == lower_case_name) found = &value;
  }
  return found;
}

std::optional<HttpRequest> parse_request_head(std::string_view head) {
  HttpRequest request;
  bool first = true;
  while (!head.empty()) {
    const std::size_t newline = head.find('\n');
    std::string_view line = head.substr(0, newline);
    // Lines end in LF with an optional CR before it, so requests with bare LF parse too.
    head = newline == std::string_view::npos ? std::string_view() : head.substr(newline + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      first = false;
      const std::size_t space1 = line.find(' ');
      const std::size_t space2 = space1 == std::string_view::npos ? space1 : line.find(' ', space1 + 1);
      // Needs two spaces: "GET /mcp HTTP/1.1" gives method "GET", target "/mcp" and version
      // "HTTP/1.1", while "GET  HTTP/1.1" gives an empty target and is refused.
      if (space2 == std::string_view::npos) return std::nullopt;
      request.method = std::string(line.substr(0, space1));
      request.target = std::string(line.substr(space1 + 1, space2 - space1 - 1));
      const std::string_view version = line.substr(space2 + 1);
      if (request.method.empty() || request.target.empty() || version.substr(0, 7) != "HTTP/1.") return std::nullopt;
      continue;
    }
    if (line.empty()) break;
    const std::size_t colon = line.find(':');
    // A single header line without a colon makes the whole head invalid.
    if (colon == std::string_view::npos) return std::nullopt;
    request.headers.emplace_back(lower_case(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
  }
  // An empty head has no request line.
  if (first) return std::nullopt;
  return request;
}

RequestReadResult read_http_request(int fd, const RequestLimits& limits) {
  std::string buffer;
  std::optional<std::size_t> end;
  while (!(end = head_end(buffer))) {
    // Checked before each receive; one block can overshoot the limit, so the head found is checked
    // again below.
    if (buffer.size() > limits.max_head) return refuse(431);
    // A client that closes before sending anything gets no answer; one that stops midway through
    // the head gets 400.
    if (!receive_more(fd, buffer)) return refuse(buffer.empty() ? 0 : 400);
  }
  if (*end > limits.max_head) return refuse(431);
  auto request = parse_request_head(std::string_view(buffer).substr(0, *end));
  if (!request) return refuse(400);
  // What remains in the buffer is the start of the body.
  buffer.erase(0, *end);

  // Only Content-Length bodies are read, so a request with Transfer-Encoding is asked for a length
  // instead.
  if (request->header("transfer-encoding") != nullptr) return refuse(411);
  std::size_t length = 0;
  if (const std::string* text = request->header("content-length")) {
    const auto parsed = parse_length(*text);
    if (!parsed) return refuse(400);
    length = *parsed;
  } else if (request->method == "POST") {
    return refuse(411);
  }
  if (length > limits.max_body) return refuse(413);
  if (const std::string* expect = request->header("expect");
      expect != nullptr && lower_case(*expect) == "100-continue" && buffer.size() < length) {
    send_all(fd, "HTTP/1.1 100 Continue\r\n\r\n");
  }
  while (buffer.size() < length) {
    if (!receive_more(fd, buffer)) return refuse(0);
  }
  // Drops any bytes after the body, since only one request is served per connection.
  buffer.resize(length);
  request->body = std::move(buffer);
  return RequestReadResult{std::move(request), 0};
}

}  // namespace bridge::standin
