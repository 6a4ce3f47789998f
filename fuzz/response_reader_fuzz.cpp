// Fuzz target for the response decoder: arbitrary bytes as the application's
// reply, written by a thread into a real socket pair and read back through a
// ResponseReader by read_response, exactly as an exchange does.
//
// Each input is decoded three times:
//   1. without a cancel handle;
//   2. with a handle that is never cancelled: outcome and messages must be
//      exactly those of run 1;
//   3. (when bit 0 of byte 0 is set) with a handle that the writer cancels
//      after a number of bytes taken from byte 0: the outcome is Cancelled or
//      that of run 1, and the messages are a prefix of run 1's. (A status or
//      chunk-size line cut short by the cancellation may also read as
//      "Malformed response"; the request is cancelled, so no one sees it.)
// In every run the outcome is never Unreachable, a Failed outcome carries a
// text, and every delivered message is valid UTF-8. Any violation aborts.
//
// Input layout: byte 0 = flags (bit 0: run 3; bits 1-7: where to cancel, in
// 1/128ths of the reply), then the reply bytes.
#include <fcntl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "harness/recording_sink.h"
#include "json/utf8.h"
#include "platform/sigpipe.h"
#include "base/unique_fd.h"
#include "transport/cancel_handle.h"
#include "transport/exchange_result.h"
#include "transport/response_reader.h"

namespace {

using bridge::CancelHandle;
using bridge::ExchangeErrorKind;
using bridge::ExchangeResult;
using bridge::UniqueFd;

void check(bool condition) {
  if (!condition) std::abort();
}

struct Decoded {
  std::string outcome;
  std::vector<std::string> messages;
};

std::string describe(const ExchangeResult& result) {
  if (result.is_completed()) return "completed " + std::to_string(result.status());
  const bridge::ExchangeError& error = result.error();
  switch (error.kind) {
    case ExchangeErrorKind::Cancelled: return "Cancelled";
    case ExchangeErrorKind::Unreachable: return "Unreachable";
    case ExchangeErrorKind::HttpStatus: return "HttpStatus " + std::to_string(error.status);
    case ExchangeErrorKind::Failed:
      check(!error.text.empty());
      return "Failed: " + error.text;
    case ExchangeErrorKind::TooLarge: return "TooLarge";
  }
  std::abort();
}

// Writes `reply` into `socket` in pieces of up to 4 KiB, then closes it. With
// a handle and a cancel point, stops at that point, cancels and closes. A
// write that fails (the reader closed its end) ends the writing.
void write_reply(UniqueFd socket, std::string_view reply, CancelHandle* handle, std::size_t cancel_at) {
  std::size_t written = 0;
  for (;;) {
    if (handle != nullptr && written >= cancel_at) {
      handle->cancel();
      break;
    }
    if (written == reply.size()) break;
    std::size_t piece = std::min<std::size_t>(reply.size() - written, 4096);
    if (handle != nullptr) piece = std::min(piece, cancel_at - written);
    const ssize_t sent = ::send(socket.get(), reply.data() + written, piece, bridge::send_flags());
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) break;
    written += static_cast<std::size_t>(sent);
  }
}

// One decoding of `reply`. `handle` may be null; `cancel_at` is used only
// when `cancel` is set.
Decoded decode(std::string_view reply, const std::shared_ptr<CancelHandle>& handle, bool cancel,
               std::size_t cancel_at) {
  int ends[2];
  check(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0);
  UniqueFd reading(ends[0]);
  UniqueFd writing(ends[1]);
  check(::fcntl(reading.get(), F_SETFD, FD_CLOEXEC) == 0 && ::fcntl(writing.get(), F_SETFD, FD_CLOEXEC) == 0);
  // The reader may close its end before the writer is done.
  check(bridge::suppress_sigpipe_on_socket(writing.get()) == 0);
  if (cancel) handle->register_socket(UniqueFd(::fcntl(reading.get(), F_DUPFD_CLOEXEC, 0)));

  std::thread writer(write_reply, std::move(writing), reply, cancel ? handle.get() : nullptr, cancel_at);
  Decoded decoded;
  {
    bridge::ResponseReader reader(std::move(reading), handle.get());
    bridge::harness::RecordingSink sink;
    decoded.outcome = describe(bridge::read_response(reader, handle.get(), sink));
    decoded.messages = sink.messages();
  }
  // The reader's descriptor is closed; drop the registered duplicate too, so
  // that a writer still blocked on a full socket sees the reader gone.
  if (handle) handle->register_socket(UniqueFd());
  writer.join();
  for (const std::string& message : decoded.messages) check(bridge::is_valid_utf8(message));
  check(decoded.outcome != "Unreachable");
  return decoded;
}

bool is_prefix(const std::vector<std::string>& prefix, const std::vector<std::string>& whole) {
  if (prefix.size() > whole.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (prefix[i] != whole[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  const std::string_view reply(reinterpret_cast<const char*>(data) + 1, size - 1);

  const Decoded plain = decode(reply, nullptr, false, 0);
  check(plain.outcome != "Cancelled");

  const Decoded with_handle = decode(reply, std::make_shared<CancelHandle>(), false, 0);
  check(with_handle.outcome == plain.outcome);
  check(with_handle.messages == plain.messages);

  if ((flags & 1) != 0) {
    const std::size_t cancel_at = reply.size() * (flags >> 1) / 128;
    const Decoded cancelled = decode(reply, std::make_shared<CancelHandle>(), true, cancel_at);
    check(cancelled.outcome == "Cancelled" || cancelled.outcome == plain.outcome ||
          cancelled.outcome == "Failed: Malformed response");
    check(is_prefix(cancelled.messages, plain.messages));
    if (cancelled.outcome == plain.outcome && cancelled.outcome != "Failed: Malformed response") {
      check(cancelled.messages == plain.messages);
    }
  }
  return 0;
}
