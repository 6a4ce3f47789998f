// Reading one HTTP/1.1 request from a connected socket: the request line,
// the header block and a body framed by Content-Length. The stand-in serves
// one request per connection, so nothing after the body is read. Used by
// the connection's own thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bridge::standin {

struct HttpRequest {
  std::string method;
  std::string target;
  // Names in ASCII lower case, values without surrounding blanks, in order.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The value of the last header named `lower_case_name`, if any.
  const std::string* header(std::string_view lower_case_name) const;
};

struct RequestReadResult {
  std::optional<HttpRequest> request;
  // Without a request: the status to answer with (400, 411, 413, 431), or 0
  // when the client went away or sent nothing, which gets no answer.
  int error_status = 0;
};

struct RequestLimits {
  std::size_t max_head = 64 * 1024;
  std::size_t max_body = 64 * 1024 * 1024;
};

// Reads the request head and body from `fd`. Answers "Expect: 100-continue"
// with an interim "100 Continue" before reading the body.
[[nodiscard]] RequestReadResult read_http_request(int fd, const RequestLimits& limits = {});

// The head alone, for tests: request line and headers of `head` (the bytes up
// to and including the empty line). Nothing when the request line is not
// "METHOD SP TARGET SP HTTP/1.x".
[[nodiscard]] std::optional<HttpRequest> parse_request_head(std::string_view head);

}  // namespace bridge::standin
