// read_response: the application's HTTP/1.1 response, from the status line
// to the last message handed to the sink.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "json/utf8.h"
#include "platform/large_buffer.h"
#include "transport/cancel_handle.h"
#include "transport/event_stream_decoder.h"
#include "transport/growing_append.h"
#include "transport/http_fields.h"
#include "transport/json_body.h"
#include "transport/response_reader.h"

namespace bridge {
namespace {

constexpr std::string_view kClosedText = "The app closed the connection";
constexpr std::string_view kMalformedText = kMalformedResponseText;
// The most room set aside in advance for a body whose length is announced:
// the announcement is not trusted beyond this step (a reply may announce a
// gigabyte and send one byte); a larger body grows as it arrives, up to the
// announced length. Large enough that the usual large replies (images of
// tens of MiB) are received without a copy.
constexpr std::uint64_t kAnnouncedReserveStep = 64 << 20;

// Continue (nothing) or end the exchange with this error.
using Step = std::optional<ExchangeError>;

// Where the body's bytes go as they are read: the event-stream decoder, or
// the body buffer of a JSON reply that is decoded once it is complete.
class BodyConsumer {
 public:
  BodyConsumer(bool event_stream, MessageSink& sink, std::uint64_t max_message_bytes)
      : event_stream_(event_stream), sink_(sink), max_message_bytes_(max_message_bytes), decoder_(max_message_bytes) {}

  // The body is announced to be `length` bytes long: a JSON body over the
  // limit is refused before it is read.
  bool expect(std::uint64_t length) {
    if (event_stream_) return true;
    if (length > max_message_bytes_) return false;
    announced_ = static_cast<std::size_t>(length);
    body_.reserve(static_cast<std::size_t>(std::min(length, kAnnouncedReserveStep)));
    advise_large_buffer(body_.data(), body_.capacity());
    return true;
  }

  // False once the body (JSON) or the current event grows past the limit.
  bool hand_on(std::string_view bytes) {
    if (event_stream_) return decoder_.feed(bytes, sink_);
    if (bytes.size() > max_message_bytes_ - body_.size()) return false;
    append_growing(body_, bytes, announced_);
    return true;
  }

  ExchangeResult finish(std::uint16_t status) {
    if (event_stream_) {
      decoder_.finish(sink_);
      return ExchangeResult::completed(status);
    }
    if (body_.empty()) {
      if (status >= 400) return ExchangeError::http_status(status);
      return ExchangeResult::completed(status);
    }
    // The body is decoded as UTF-8 before it is parsed, but the compaction
    // fails on any invalid sequence, and valid bytes decode to themselves:
    // so the raw bytes are tried first, and only a body that fails them is
    // decoded and tried again. A compact body becomes its message as it is.
    std::optional<std::vector<std::string>> messages = take_json_body_messages(body_);
    if (!messages && !is_valid_utf8(body_)) {
      make_valid_utf8(body_);
      messages = take_json_body_messages(body_);
    }
    if (!messages) return ExchangeError::http_status(status);
    body_ = std::string();  // the text is no longer needed; give its memory back
    for (std::string& message : *messages) sink_.deliver(std::move(message));
    return ExchangeResult::completed(status);
  }

 private:
  bool event_stream_;
  MessageSink& sink_;
  std::uint64_t max_message_bytes_;
  std::size_t announced_ = SIZE_MAX;  // the body's announced length, if any
  EventStreamDecoder decoder_;
  std::string body_;
};

// The reading steps of one response: head, framings and their failures.
class ResponseDecoding {
 public:
  ResponseDecoding(ResponseReader& reader, const CancelHandle* handle, std::uint64_t max_message_bytes)
      : reader_(reader), handle_(handle), max_message_bytes_(max_message_bytes) {}

  bool cancelled() const { return handle_ != nullptr && handle_->is_cancelled(); }

  // The stream ended where more was required.
  ExchangeError premature_end() const {
    return cancelled() ? ExchangeError::cancelled() : ExchangeError::failed(std::string(kClosedText));
  }

  ExchangeError read_error(const ReceiveResult& received) const {
    if (received.kind == ReceiveResult::Kind::Cancelled || cancelled()) return ExchangeError::cancelled();
    return ExchangeError::failed(os_error_text(received.error));
  }

  // A line that must be there: end of stream is a premature end.
  Step read_required_line() {
    const ResponseReader::LineResult result = reader_.read_line(line_, max_message_bytes_);
    if (result.status == ResponseReader::LineStatus::Failed) return result.error;
    if (result.status == ResponseReader::LineStatus::EndOfStream) return premature_end();
    if (result.status == ResponseReader::LineStatus::TooLong) return ExchangeError::too_large();
    return std::nullopt;
  }

  Step read_head(ResponseHead& head) {
    if (Step failure = read_required_line()) return failure;
    const std::optional<std::uint16_t> status = parse_status_code(line_);
    if (!status) return ExchangeError::failed(std::string(kMalformedText));
    head.status = *status;
    for (;;) {
      if (Step failure = read_required_line()) return failure;
      if (line_.empty()) return std::nullopt;
      apply_header_line(line_, head);
    }
  }

  // Exactly `length` bytes, in blocks of at most 64 KiB.
  Step read_exactly(std::uint64_t length, BodyConsumer& body) {
    while (length > 0) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, kBodyBlockSize));
      const ReceiveResult received = reader_.read_some(block(), want);
      if (received.kind == ReceiveResult::Kind::EndOfStream) return premature_end();
      if (received.kind != ReceiveResult::Kind::Data) return read_error(received);
      if (!body.hand_on(std::string_view(block(), received.bytes))) return ExchangeError::too_large();
      length -= received.bytes;
    }
    return std::nullopt;
  }

  Step read_until_close(BodyConsumer& body) {
    for (;;) {
      const ReceiveResult received = reader_.read_some(block(), kBodyBlockSize);
      if (received.kind == ReceiveResult::Kind::EndOfStream) return std::nullopt;
      if (received.kind != ReceiveResult::Kind::Data) return read_error(received);
      if (!body.hand_on(std::string_view(block(), received.bytes))) return ExchangeError::too_large();
    }
  }

  // Chunks until the one of size 0; trailers are never read.
  Step read_chunked(BodyConsumer& body) {
    for (;;) {
      if (Step failure = read_required_line()) return failure;
      const std::optional<std::uint64_t> size = parse_chunk_size(line_);
      if (!size) return ExchangeError::failed(std::string(kMalformedText));
      if (*size == 0) return std::nullopt;
      if (*size > max_message_bytes_) return ExchangeError::too_large();
      if (Step failure = read_exactly(*size, body)) return failure;
      // The line end after the data; its content is not looked at, and an
      // end of stream here is left to the next size line to notice.
      const ResponseReader::LineResult end = reader_.read_line(line_, max_message_bytes_);
      if (end.status == ResponseReader::LineStatus::Failed) return end.error;
      if (end.status == ResponseReader::LineStatus::TooLong) return ExchangeError::too_large();
    }
  }

 private:
  char* block() {
    // Not zeroed: every byte is received before it is read.
    if (!block_) block_ = std::unique_ptr<char[]>(new char[kBodyBlockSize]);
    return block_.get();
  }

  ResponseReader& reader_;
  const CancelHandle* handle_;
  std::uint64_t max_message_bytes_;
  std::string line_;
  std::unique_ptr<char[]> block_;
};

// Flushes the sink when the response is done with, on every path.
class FinalFlush {
 public:
  explicit FinalFlush(MessageSink& sink) : sink_(sink) {}
  ~FinalFlush() { sink_.flush(); }
  FinalFlush(const FinalFlush&) = delete;
  FinalFlush& operator=(const FinalFlush&) = delete;

 private:
  MessageSink& sink_;
};

}  // namespace

ExchangeResult read_response(ResponseReader& reader, const CancelHandle* handle, MessageSink& sink,
                             std::uint64_t max_message_bytes) {
  const FinalFlush final_flush(sink);
  reader.flush_before_receiving(&sink);
  ResponseDecoding decoding(reader, handle, max_message_bytes);
  ResponseHead head;
  if (Step failure = decoding.read_head(head)) return *failure;

  BodyConsumer body(head.event_stream, sink, max_message_bytes);
  Step failure;
  if (head.chunked) {
    failure = decoding.read_chunked(body);
  } else if (head.content_length) {
    if (!body.expect(*head.content_length)) return ExchangeError::too_large();
    failure = decoding.read_exactly(*head.content_length, body);
  } else if (head.status != 202 && head.status != 204) {
    failure = decoding.read_until_close(body);
  }
  if (failure) return *failure;

  if (decoding.cancelled()) return ExchangeError::cancelled();
  return body.finish(head.status);
}

}  // namespace bridge
