// describe: an ExchangeResult as one short text ("completed 200",
// "HttpStatus 401", "Failed: Malformed response", "Cancelled",
// "Unreachable", "TooLarge"), so that tests compare outcomes with EXPECT_EQ and a failure
// prints both sides readably.
#pragma once

#include <string>

#include "transport/exchange_result.h"

namespace bridge::testing {

inline std::string describe(const ExchangeResult& result) {
  if (result.is_completed()) return "completed " + std::to_string(result.status());
  const ExchangeError& error = result.error();
  switch (error.kind) {
    case ExchangeErrorKind::Cancelled: return "Cancelled";
    case ExchangeErrorKind::Unreachable: return "Unreachable";
    case ExchangeErrorKind::HttpStatus: return "HttpStatus " + std::to_string(error.status);
    case ExchangeErrorKind::Failed: return "Failed: " + error.text;
    case ExchangeErrorKind::TooLarge: return "TooLarge";
  }
  return "?";
}

}  // namespace bridge::testing
