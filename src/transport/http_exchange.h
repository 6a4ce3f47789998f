// post_to_app: one self-contained HTTP/1.1 exchange with the application's
// endpoint: a fresh connection to 127.0.0.1, one POST /mcp, the whole
// response read and decoded, every message handed to the sink.
//
// Safe to call from any number of threads at once; calls share nothing but
// the configuration and, where one is passed, the cancel handle.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/config.h"
#include "transport/cancel_handle.h"
#include "transport/exchange_result.h"
#include "transport/message_sink.h"

namespace bridge {

inline constexpr std::chrono::milliseconds kConnectTimeout{1500};
inline constexpr std::chrono::milliseconds kCancelPollInterval{250};

// The request head, byte for byte (seven lines, then an empty line).
std::string build_request_head(const BridgeConfig& config, std::size_t body_length);

ExchangeResult post_to_app(const BridgeConfig& config, std::string_view body,
                           const std::shared_ptr<CancelHandle>& handle,
                           std::optional<std::chrono::milliseconds> read_timeout, MessageSink& sink);

}  // namespace bridge
