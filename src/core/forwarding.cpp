#include "core/forwarding.h"

#include <chrono>
#include <string>

#include "core/app_message_writer.h"
#include "core/output.h"
#include "core/reply_shape.h"
#include "core/sinks.h"
#include "i18n/messages.h"
#include "json/parser.h"
#include "json/writer.h"
#include "transport/http_exchange.h"

namespace bridge {
namespace {

constexpr std::chrono::seconds kNotificationReadTimeout{5};

using Response = ForwardOutcome::Response;

bool same_id(std::string_view id_text, std::string_view request_key) {
  if (id_text == request_key) return true;  // the usual case: written as the request wrote it
  auto id = parse_json(id_text);
  return id && canonical_text(*id) == request_key;
}

// What a message of this shape, with its id as it stands, is to the request.
Response response_to(const ReplyShape& shape, std::string_view request_key) {
  if (shape.has_method || shape.id != ReplyShape::Id::Other) return Response::None;
  if (!same_id(shape.id_text, request_key)) return Response::None;
  if (shape.has_result) return Response::Result;
  if (shape.error == ReplyShape::Error::Object) return Response::Error;
  return Response::None;
}

// The shape of a parsed object; the id's canonical text goes to `id_text`,
// which the shape's view points into.
ReplyShape shape_of(const JsonValue& object, std::string& id_text) {
  ReplyShape shape;
  shape.has_method = find_member(object, "method") != nullptr;
  shape.has_result = find_member(object, "result") != nullptr;
  if (const JsonValue* error = find_member(object, "error")) {
    shape.error = error->is_object() ? ReplyShape::Error::Object : ReplyShape::Error::Other;
  }
  if (const JsonValue* id = find_member(object, "id")) {
    shape.id = id->is_null() ? ReplyShape::Id::Null : ReplyShape::Id::Other;
    id_text = canonical_text(*id);
    shape.id_text = id_text;
  }
  return shape;
}

// Fills `id` into `text` when it is an id-less error reply, and tells what
// the (possibly filled) message is to the request. Most texts are settled by
// one pass over their top level; only error replies to be filled and texts
// whose keys hold escapes are parsed.
Response fill_and_classify(std::string& text, const JsonValue& id, std::string_view request_key) {
  std::optional<JsonValue> parsed;
  std::string parsed_id_text;
  std::optional<ReplyShape> shape = read_reply_shape(text);
  if (!shape) {
    parsed = parse_json(text);
    if (!parsed || !parsed->is_object()) return Response::None;
    shape = shape_of(*parsed, parsed_id_text);
  }
  if (!shape->is_idless_error()) return response_to(*shape, request_key);
  if (!parsed) parsed = parse_json(text);
  if (!parsed) return Response::None;  // cannot happen: the walk reads only what parses
  set_member(*parsed, "id", deep_copy(id));
  text = to_json(*parsed);
  if (shape->has_result) return Response::Result;
  return shape->error == ReplyShape::Error::Object ? Response::Error : Response::None;
}

// Wraps the caller's sink: every message becomes the line the client gets
// (id filled in, line-break rule applied), and the best response seen is
// kept for the outcome.
class ReplyLines final : public MessageSink {
 public:
  ReplyLines(const JsonValue& id, MessageSink& inner) : id_(id), request_key_(canonical_text(id)), inner_(inner) {}

  void deliver(std::string message) override {
    const Response response = fill_and_classify(message, id_, request_key_);
    std::optional<std::string> line = app_message_line(std::move(message));
    if (!line) return;
    if (response == Response::Result || (response == Response::Error && response_ == Response::None)) {
      response_ = response;
    }
    bytes_ += line->size() + 1;
    inner_.deliver(std::move(*line));
  }
  void flush() override { inner_.flush(); }

  Response response() const { return response_; }
  std::size_t bytes() const { return bytes_; }

 private:
  const JsonValue& id_;
  const std::string request_key_;
  MessageSink& inner_;
  Response response_ = Response::None;
  std::size_t bytes_ = 0;
};

}  // namespace

std::string fill_missing_id(std::string text, const JsonValue& id) {
  [[maybe_unused]] const Response ignored = fill_and_classify(text, id, canonical_text(id));
  return text;
}

bool answers_request(std::string text, const JsonValue& id) {
  const Response response = fill_and_classify(text, id, canonical_text(id));
  return response != Response::None && app_message_line(std::move(text)).has_value();
}

ForwardOutcome forward_to_app(BridgeState& state, std::string_view body, const JsonValue& id,
                              const std::shared_ptr<CancelHandle>& handle, MessageSink& sink) {
  ReplyLines lines(id, sink);
  const ExchangeResult result = post_to_app(state.config.exchange_target(), body, handle, std::nullopt, lines);
  if (result.is_completed()) return ForwardOutcome::answered(lines.response(), result.status(), lines.bytes());
  if (result.error().kind == ExchangeErrorKind::Unreachable) return ForwardOutcome::not_running();
  return ForwardOutcome::failed(result.error(), lines.bytes());
}

std::optional<SentError> answer_if_unanswered(BridgeState& state, const JsonValue& id, const CancelHandle& handle,
                                              const ForwardOutcome& outcome) {
  if (outcome.kind() != ForwardOutcome::Kind::Answered || outcome.response() != Response::None) return std::nullopt;
  return send_failure_reply(state, id, handle, outcome.error());
}

std::optional<ErrorReply> error_reply_for(const BridgeState& state, const ExchangeError& error) {
  switch (error.kind) {
    case ExchangeErrorKind::Cancelled:
    case ExchangeErrorKind::Unreachable:  // never reaches here: the dispatcher answers it
      return std::nullopt;
    case ExchangeErrorKind::Failed:
      return ErrorReply{-32603, error.text};
    case ExchangeErrorKind::TooLarge:
      return ErrorReply{-32603,
                        localized_message("reply_too_large", std::to_string(state.config.max_message_bytes >> 20))};
    case ExchangeErrorKind::HttpStatus: {
      const std::int64_t code = error.status == 401 ? -32001 : -32603;
      if (!state.config.configured()) return ErrorReply{code, localized_message("not_configured", "")};
      return ErrorReply{code, localized_message("connection_failed", std::to_string(error.status))};
    }
  }
  return std::nullopt;
}

std::optional<SentError> send_failure_reply(BridgeState& state, const JsonValue& id, const CancelHandle& handle,
                                            const ExchangeError& error) {
  if (handle.is_cancelled()) return std::nullopt;
  auto reply = error_reply_for(state, error);
  if (!reply) return std::nullopt;
  const std::size_t bytes = send_error(state, id, reply->code, reply->message);
  return SentError{std::move(reply->message), bytes};
}

ExchangeResult forward_notification(BridgeState& state, std::string_view line) {
  DiscardingSink sink;
  return post_to_app(state.config.exchange_target(), line, nullptr, std::chrono::milliseconds(kNotificationReadTimeout), sink);
}

std::string describe_exchange(const ExchangeResult& result) {
  if (result.is_completed()) return "delivered (HTTP " + std::to_string(result.status()) + ")";
  const ExchangeError& error = result.error();
  switch (error.kind) {
    case ExchangeErrorKind::Cancelled: return "cancelled";
    case ExchangeErrorKind::Unreachable: return "not delivered: nothing listens at the endpoint";
    case ExchangeErrorKind::HttpStatus: return "refused with HTTP " + std::to_string(error.status);
    case ExchangeErrorKind::Failed: return "failed: " + error.text;
    case ExchangeErrorKind::TooLarge: return "failed: the reply was too large";
  }
  return "?";
}

}  // namespace bridge
