// HttpReplyWriter: writes one HTTP/1.1 response to a connected socket in the
// framing the stand-in chose for it:
//   ContentLength  the body is held until finish(), then sent after a
//                  "Content-Length" header (a stream arrives all at once);
//   Chunked        "Transfer-Encoding: chunked", each write() one chunk;
//   Close          no length at all, the body ends when the connection closes.
// Every response says "Connection: close": one request per connection. Used
// by the connection's own thread only.
#pragma once

#include <string>
#include <string_view>

#include "app/settings.h"

namespace bridge::standin {

class HttpReplyWriter {
 public:
  // `framing` must not be Auto.
  HttpReplyWriter(int fd, Framing framing) : fd_(fd), framing_(framing) {}

  // Sends the status line and headers (held back with ContentLength). An
  // empty `content_type` leaves the header out. `extra_headers` are whole
  // lines, each ending in CR LF.
  bool start(int status, std::string_view content_type, std::string_view extra_headers = {});
  // Sends part of the body at once (held back with ContentLength).
  bool write(std::string_view bytes);
  // Ends the body; the caller closes the connection afterwards.
  bool finish();

  // False once a send failed: the peer has gone.
  bool ok() const { return ok_; }

 private:
  bool send_all(std::string_view bytes);

  int fd_;
  Framing framing_;
  bool ok_ = true;
  std::string head_;
  std::string held_body_;
};

std::string_view reason_phrase(int status);

// A whole response with a small body, in one call.
bool write_simple_reply(int fd, Framing framing, int status, std::string_view content_type, std::string_view body,
                        std::string_view extra_headers = {});

}  // namespace bridge::standin
