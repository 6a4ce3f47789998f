// The bridge's side of every conversation with the application: forwarding
// one client request (filling the request's id into id-less error replies),
// turning a failed exchange into the JSON-RPC error the client sees, and
// passing notifications on. Everything runs on the calling worker's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/state.h"
#include "json/value.h"
#include "transport/cancel_handle.h"
#include "transport/exchange_result.h"
#include "transport/message_sink.h"

namespace bridge {

class [[nodiscard]] ForwardOutcome {
 public:
  enum class Kind { Answered, NotRunning, Failed };
  // What the request got among the messages passed on to the client.
  enum class Response { Result, Error, None };

  // The exchange completed with `status`. Without a response to the request
  // (Response::None), `error` is what the request gets in its place.
  // `line_bytes`: the bytes of the lines handed on (line feeds included).
  static ForwardOutcome answered(Response response, std::uint16_t status, std::size_t line_bytes = 0) {
    return ForwardOutcome(Kind::Answered, response, missing_response_error(response, status), line_bytes);
  }
  static ForwardOutcome not_running() { return ForwardOutcome(Kind::NotRunning, Response::None, {}, 0); }
  static ForwardOutcome failed(ExchangeError error, std::size_t line_bytes = 0) {
    return ForwardOutcome(Kind::Failed, Response::None, std::move(error), line_bytes);
  }

  Kind kind() const { return kind_; }
  // Answered only: whether a result or an error reply answered the request.
  Response response() const { return response_; }
  bool got_result() const { return kind_ == Kind::Answered && response_ == Response::Result; }
  // Failed: the exchange's error. Answered without a response: the error
  // the request is answered with instead.
  const ExchangeError& error() const { return error_; }
  std::size_t line_bytes() const { return line_bytes_; }

 private:
  ForwardOutcome(Kind kind, Response response, ExchangeError error, std::size_t line_bytes)
      : kind_(kind), response_(response), error_(std::move(error)), line_bytes_(line_bytes) {}
  // An HTTP status of 400 or more explains a missing response; any other
  // status makes the reply as malformed as a broken head.
  static ExchangeError missing_response_error(Response response, std::uint16_t status) {
    if (response != Response::None) return {};
    if (status >= 400) return ExchangeError::http_status(status);
    return ExchangeError::failed(std::string(kMalformedResponseText));
  }

  Kind kind_;
  Response response_;
  ExchangeError error_;
  std::size_t line_bytes_;
};

// The error reply the client gets for a failed exchange; nothing for a
// cancelled one.
struct ErrorReply {
  std::int64_t code;
  std::string message;
};
std::optional<ErrorReply> error_reply_for(const BridgeState& state, const ExchangeError& error);

// Sends `body` to the application and hands each message of the reply to
// `sink` as the line the client gets: `id` filled into error replies whose
// id is missing or null, and the line-break rule of app_message_line applied
// (a text it drops never reaches the sink). The outcome tells whether one of
// those lines answered the request: an object with a "result" member, or an
// "error" member that is an object, whose id has the request id's canonical
// text and which has no "method" member.
ForwardOutcome forward_to_app(BridgeState& state, std::string_view body, const JsonValue& id,
                              const std::shared_ptr<CancelHandle>& handle, MessageSink& sink);

// An error reply as written: its message and the bytes of its line.
struct SentError {
  std::string message;
  std::size_t bytes;
};

// Writes the error reply for a failed exchange, or nothing when the request
// was cancelled.
std::optional<SentError> send_failure_reply(BridgeState& state, const JsonValue& id, const CancelHandle& handle,
                                            const ExchangeError& error);
// After an exchange that completed without a response to the request: the
// error reply in its place (after the messages that were written), unless
// the request was cancelled. Nothing for every other outcome.
std::optional<SentError> answer_if_unanswered(BridgeState& state, const JsonValue& id, const CancelHandle& handle,
                                              const ForwardOutcome& outcome);

// Passes a notification on: never launches, never reports to the client.
// The exchange's result, for the diagnostics log.
ExchangeResult forward_notification(BridgeState& state, std::string_view line);

// An exchange's result in a few words, for the diagnostics log.
std::string describe_exchange(const ExchangeResult& result);

// A message text with `id` filled in when it is an error reply whose id is
// missing or null; the text unchanged in every other case.
std::string fill_missing_id(std::string text, const JsonValue& id);

// Whether the application's message `text` answers the request `id` (a
// result or an error object with that id, once id filling is done): what
// forward_to_app looks for in a reply.
bool answers_request(std::string text, const JsonValue& id);

}  // namespace bridge
