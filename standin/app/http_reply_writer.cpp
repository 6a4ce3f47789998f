/*
 * Writes an HTTP/1.1 response in one of three framings: start builds the status line and headers,
 * write passes body bytes on, and finish ends the body. All of them send through send_all, whose
 * ok_ flag stays false after one failed send, so every later call returns false without sending.
 * With ContentLength (and Auto) nothing leaves before finish, which then knows the length.
 */
#include "app/http_reply_writer.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdio>

#include "platform/sigpipe.h"

namespace bridge::standin {

std::string_view reason_phrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 202: return "Accepted";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    // Any status not listed gets this generic phrase.
    default: return "Error";
  }
}

bool HttpReplyWriter::start(int status, std::string_view content_type, std::string_view extra_headers) {
  head_ = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason_phrase(status)) + "\r\n";
  if (!content_type.empty()) head_ += "Content-Type: " + std::string(content_type) + "\r\n";
  head_ += extra_headers;
  head_ += "Connection: close\r\n";
  switch (framing_) {
    case Framing::ContentLength:
    case Framing::Auto:
      return true;  // the head goes out with the body in finish()
    case Framing::Chunked:
      head_ += "Transfer-Encoding: chunked\r\n\r\n";
      break;
    case Framing::Close:
      head_ += "\r\n";
      break;
  }
  return send_all(head_);
}

bool HttpReplyWriter::write(std::string_view bytes) {
  // Skipping empty writes matters for Chunked: a zero-size chunk would be "0\r\n\r\n", which ends
  // the body.
  if (bytes.empty()) return ok_;
  switch (framing_) {
    case Framing::ContentLength:
    case Framing::Auto:
      held_body_.append(bytes);
      return true;
    case Framing::Chunked: {
      char size[32];
      // The chunk size is in hex: a 300-byte write goes out as "12c\r\n", the bytes, then CR LF.
      std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
      return send_all(size) && send_all(bytes) && send_all("\r\n");
    }
    case Framing::Close:
      return send_all(bytes);
  }
  return false;
}

bool HttpReplyWriter::finish() {
  switch (framing_) {
    case Framing::ContentLength:
    case Framing::Auto:
      head_ += "Content-Length: " + std::to_string(held_body_.size()) + "\r\n\r\n";
      // Head and body are joined so they leave together.
      return send_all(head_ + held_body_);
    case Framing::Chunked:
      return send_all("0\r\n\r\n");
    case Framing::Close:
      // Close framing has no end marker; the body ends when the caller closes the socket.
      return ok_;
  }
  return false;
}

bool HttpReplyWriter::send_all(std::string_view bytes) {
  while (ok_ && !bytes.empty()) {
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), send_flags());
    // A partial send just moves on past what was sent, and EINTR retries; 0 or any other error
    // marks the writer failed for good.
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) {
      ok_ = false;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return ok_;
}

bool write_simple_reply(int fd, Framing framing, int status, std::string_view content_type, std::string_view body,
                        std::string_view extra_headers) {
  HttpReplyWriter writer(fd, framing);
  return writer.start(status, content_type, extra_headers) && writer.write(body) && writer.finish();
}

}  // namespace bridge::standin
