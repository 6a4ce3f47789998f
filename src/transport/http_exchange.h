// post_to_app: one self-contained HTTP/1.1 exchange with the application's
// endpoint: a fresh connection to 127.0.0.1 (made within 1,500 ms), one
// POST /mcp with the fixed request head, the whole response read and decoded
// (read_response), every message handed to the sink, the connection closed.
// No reuse, no redirects, no retries.
//
// Safe to call from any number of threads at once; calls share nothing but
// the configuration and, where one is passed, the cancel handle. With a
// handle, the exchange registers a duplicate of its socket in it (which stays
// there until the handle registers another, is cancelled or goes away) and
// notices a cancellation within 250 ms while it waits for the application.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "transport/exchange_target.h"
#include "transport/cancel_handle.h"
#include "transport/exchange_result.h"
#include "transport/message_sink.h"

namespace bridge {

inline constexpr std::chrono::milliseconds kConnectTimeout{1500};
inline constexpr std::chrono::milliseconds kCancelPollInterval{250};

// The request head, byte for byte: seven lines, then an empty line.
std::string build_request_head(const ExchangeTarget& target, std::size_t body_length);

// `read_timeout` limits each receive (callers pass none or 5 seconds); an
// expired one fails the exchange. Returns HttpStatus 401 without any network
// activity when the target is not configured.
ExchangeResult post_to_app(const ExchangeTarget& target, std::string_view body,
                           const std::shared_ptr<CancelHandle>& handle,
                           std::optional<std::chrono::milliseconds> read_timeout, MessageSink& sink);

}  // namespace bridge
