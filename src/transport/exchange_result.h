// The outcome of one exchange with the application: completed with an HTTP
// status, or an ExchangeError of one of five kinds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bridge {

// The Failed text of a reply that cannot be read as HTTP and JSON-RPC.
inline constexpr std::string_view kMalformedResponseText = "Malformed response";

// TooLarge: one message of the reply (a body, event, chunk or header line)
// went past the size limit, and the exchange was ended there.
enum class ExchangeErrorKind { Cancelled, Unreachable, HttpStatus, Failed, TooLarge };

// No limit on the size of one message of a reply.
inline constexpr std::uint64_t kNoMessageLimit = UINT64_MAX;

struct ExchangeError {
  ExchangeErrorKind kind = ExchangeErrorKind::Failed;
  std::uint16_t status = 0;  // HttpStatus only
  std::string text;          // Failed only

  static ExchangeError cancelled() { return {ExchangeErrorKind::Cancelled, 0, {}}; }
  static ExchangeError unreachable() { return {ExchangeErrorKind::Unreachable, 0, {}}; }
  static ExchangeError http_status(std::uint16_t code) { return {ExchangeErrorKind::HttpStatus, code, {}}; }
  static ExchangeError failed(std::string message) { return {ExchangeErrorKind::Failed, 0, std::move(message)}; }
  static ExchangeError too_large() { return {ExchangeErrorKind::TooLarge, 0, {}}; }

  friend bool operator==(const ExchangeError&, const ExchangeError&) = default;
};

class [[nodiscard]] ExchangeResult {
 public:
  static ExchangeResult completed(std::uint16_t status) { return ExchangeResult(status); }
  ExchangeResult(ExchangeError error) : error_(std::move(error)) {}  // NOLINT: implicit by design

  bool is_completed() const { return !error_.has_value(); }
  std::uint16_t status() const { return status_; }  // completed only
  const ExchangeError& error() const { return *error_; }  // not completed only

 private:
  explicit ExchangeResult(std::uint16_t status) : status_(status) {}
  std::uint16_t status_ = 0;
  std::optional<ExchangeError> error_;
};

// The system's description of `error_number` followed by " (os error N)",
// for example "Connection refused (os error 111)".
std::string os_error_text(int error_number);

}  // namespace bridge
