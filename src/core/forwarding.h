// The bridge's side of every conversation with the application: forwarding
// one client request (filling the request's id into id-less error replies),
// turning a failed exchange into the JSON-RPC error the client sees, and
// passing notifications on. Everything runs on the calling worker's thread.
#pragma once

#include <memory>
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

  static ForwardOutcome answered() { return ForwardOutcome(Kind::Answered, {}); }
  static ForwardOutcome not_running() { return ForwardOutcome(Kind::NotRunning, {}); }
  static ForwardOutcome failed(ExchangeError error) { return ForwardOutcome(Kind::Failed, std::move(error)); }

  Kind kind() const { return kind_; }
  // The exchange's error; meaningful for Failed only.
  const ExchangeError& error() const { return error_; }

 private:
  ForwardOutcome(Kind kind, ExchangeError error) : kind_(kind), error_(std::move(error)) {}
  Kind kind_;
  ExchangeError error_;
};

// Sends `body` to the application and hands each message of the reply to
// `sink`, with `id` filled into error replies whose id is missing or null.
ForwardOutcome forward_to_app(BridgeState& state, std::string_view body, const JsonValue& id,
                              const std::shared_ptr<CancelHandle>& handle, MessageSink& sink);

// Writes the error reply for a failed exchange, or nothing when the request
// was cancelled.
void send_failure_reply(BridgeState& state, const JsonValue& id, const CancelHandle& handle,
                        const ExchangeError& error);

// Passes a notification on and forgets it: never launches, never reports.
void forward_notification(BridgeState& state, std::string_view line);

// A message text with `id` filled in when it is an error reply whose id is
// missing or null; the text unchanged in every other case.
std::string fill_missing_id(std::string text, const JsonValue& id);

}  // namespace bridge
