#include "core/forwarding.h"

#include <chrono>
#include <string>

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

// Wraps the caller's sink and fills the request's id into id-less errors.
class IdFillingSink final : public MessageSink {
 public:
  IdFillingSink(const JsonValue& id, MessageSink& inner) : id_(id), inner_(inner) {}
  void deliver(std::string message) override { inner_.deliver(fill_missing_id(std::move(message), id_)); }
  void flush() override { inner_.flush(); }

 private:
  const JsonValue& id_;
  MessageSink& inner_;
};

}  // namespace

std::string fill_missing_id(std::string text, const JsonValue& id) {
  // Most texts (success replies, notifications, large tool results) are
  // settled by a quick look at their top-level members, without a parse.
  if (!may_be_idless_error_reply(text)) return text;
  auto message = parse_json(text);
  if (!message || !message->is_object()) return text;
  if (find_member(*message, "method") != nullptr) return text;
  if (find_member(*message, "error") == nullptr) return text;
  const JsonValue* current = find_member(*message, "id");
  if (current != nullptr && !current->is_null()) return text;
  set_member(*message, "id", deep_copy(id));
  return to_json(*message);
}

ForwardOutcome forward_to_app(BridgeState& state, std::string_view body, const JsonValue& id,
                              const std::shared_ptr<CancelHandle>& handle, MessageSink& sink) {
  IdFillingSink filling(id, sink);
  const ExchangeResult result = post_to_app(state.config, body, handle, std::nullopt, filling);
  if (result.is_completed()) return ForwardOutcome::answered();
  if (result.error().kind == ExchangeErrorKind::Unreachable) return ForwardOutcome::not_running();
  return ForwardOutcome::failed(result.error());
}

void send_failure_reply(BridgeState& state, const JsonValue& id, const CancelHandle& handle,
                        const ExchangeError& error) {
  if (handle.is_cancelled()) return;
  switch (error.kind) {
    case ExchangeErrorKind::Cancelled:
    case ExchangeErrorKind::Unreachable:  // never reaches here: the dispatcher answers it
      return;
    case ExchangeErrorKind::Failed:
      send_error(state, id, -32603, error.text);
      return;
    case ExchangeErrorKind::HttpStatus: {
      const std::int64_t code = error.status == 401 ? -32001 : -32603;
      if (!state.config.configured()) {
        send_error(state, id, code, localized_message("not_configured", ""));
      } else {
        send_error(state, id, code, localized_message("connection_failed", std::to_string(error.status)));
      }
      return;
    }
  }
}

void forward_notification(BridgeState& state, std::string_view line) {
  DiscardingSink sink;
  [[maybe_unused]] const ExchangeResult ignored =
      post_to_app(state.config, line, nullptr, std::chrono::milliseconds(kNotificationReadTimeout), sink);
}

}  // namespace bridge
