#include "core/message_loop.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/dispatcher.h"
#include "core/forwarding.h"
#include "core/output.h"
#include "base/unicode_space.h"
#include "i18n/messages.h"
#include "json/parser.h"
#include "json/utf8.h"
#include "json/writer.h"
#include "log/log_text.h"
#include "transport/exchange_result.h"

namespace bridge {
namespace {

constexpr std::size_t kReadBlock = 64 * 1024;
// How long the end of input waits for a line that is being written.
constexpr std::chrono::seconds kLastLineWait{3};

// Takes a slot for one more request; false when all are taken.
bool take_request_slot(BridgeState& state, const std::string& key, const std::shared_ptr<CancelHandle>& handle) {
  std::lock_guard lock(state.state_lock);
  if (state.requests_in_flight >= state.config.max_in_flight) return false;
  ++state.requests_in_flight;
  state.in_flight.insert_or_assign(key, handle);
  return true;
}

// Gives back the slot of a request whose worker never started.
void return_request_slot(BridgeState& state, const std::string& key, const std::shared_ptr<CancelHandle>& handle) {
  std::lock_guard lock(state.state_lock);
  --state.requests_in_flight;
  const auto entry = state.in_flight.find(key);
  if (entry != state.in_flight.end() && entry->second == handle) state.in_flight.erase(entry);
}

void start_request(const std::shared_ptr<BridgeState>& state, std::string line, JsonValue request) {
  JsonValue id = deep_copy(*find_member(request, "id"));
  auto handle = std::make_shared<CancelHandle>();
  const std::string key = canonical_text(id);
  if (!take_request_slot(*state, key, handle)) {
    const std::size_t bytes = send_error(*state, id, -32603, localized_message("too_many_requests", ""));
    if (state->log.enabled()) {
      state->log.write("request " + log_text(find_member(request, "method")->text()) + " id " + log_text(key) +
                       ": refused, " + std::to_string(state->config.max_in_flight) + " requests in flight, " +
                       std::to_string(bytes) + " bytes");
    }
    return;
  }
  const std::string method = state->log.enabled() ? find_member(request, "method")->text() : std::string();
  JsonValue reply_id = deep_copy(id);
  const int error =
      state->workers.start([work = RequestWork{std::move(line), std::move(request), std::move(id), state,
                                               handle}]() mutable { handle_request(std::move(work)); });
  if (error == 0) return;
  return_request_slot(*state, key, handle);
  const std::string text = os_error_text(error);
  const std::size_t bytes = send_error(*state, reply_id, -32603, text);
  if (state->log.enabled()) {
    state->log.write("request " + log_text(method) + " id " + log_text(key) + ": failed: " + text +
                     " (no thread could be started), " + std::to_string(bytes) + " bytes");
  }
}

// Notifications are never refused: past the limit, reading waits for one
// to finish.
void start_notification(const std::shared_ptr<BridgeState>& state, std::string line, std::string method) {
  {
    std::unique_lock lock(state->state_lock);
    state->notification_done.wait(
        lock, [&] { return state->notifications_in_flight < state->config.max_in_flight; });
    ++state->notifications_in_flight;
  }
  const int error = state->workers.start([state, line = std::move(line), method] {
    const ExchangeResult result = forward_notification(*state, line);
    if (state->log.enabled()) state->log.write("notification " + log_text(method) + ": " + describe_exchange(result));
    std::lock_guard lock(state->state_lock);
    --state->notifications_in_flight;
    state->notification_done.notify_one();
  });
  if (error == 0) return;
  {
    std::lock_guard lock(state->state_lock);  // the notification is dropped
    --state->notifications_in_flight;
  }
  if (state->log.enabled()) {
    state->log.write("notification " + log_text(method) + ": dropped: " + os_error_text(error) +
                     " (no thread could be started)");
  }
}

void cancel_request(BridgeState& state, const JsonValue& message) {
  const JsonValue* params = find_member(message, "params");
  const JsonValue* request_id = params ? find_member(*params, "requestId") : nullptr;
  if (request_id == nullptr) return;
  const std::string key = canonical_text(*request_id);
  std::lock_guard lock(state.state_lock);
  const auto entry = state.in_flight.find(key);
  if (entry != state.in_flight.end()) entry->second->cancel();
}

// The line being assembled from standard input. A line longer than the
// message limit is not kept: its bytes are skipped up to its line end, and
// it then counts as a line that is not JSON.
class LineAssembly {
 public:
  explicit LineAssembly(std::uint64_t max_bytes) : max_bytes_(max_bytes) {}

  // Adds bytes of the current line (its line feed included, when they end it).
  void add(std::string_view bytes) {
    if (skipping_) return;
    if (bytes.size() > max_bytes_ + 1 - pending_.size()) {
      skipping_ = true;
      pending_ = std::string();  // the memory goes at once
      return;
    }
    pending_.append(bytes);
  }

  bool empty() const { return pending_.empty() && !skipping_; }

  // Hands the finished line on and starts the next.
  void finish(const std::shared_ptr<BridgeState>& state) {
    if (std::exchange(skipping_, false)) {
      send_error(*state, JsonValue::null(), -32700, "Parse error");
    } else {
      handle_line(state, std::exchange(pending_, std::string()));
    }
  }

 private:
  std::uint64_t max_bytes_;
  std::string pending_;
  bool skipping_ = false;
};

}  // namespace

void handle_line(const std::shared_ptr<BridgeState>& state, std::string line) {
  make_valid_utf8(line);
  if (is_unicode_blank(line)) return;
  auto message = parse_json(line);
  if (!message) {
    send_error(*state, JsonValue::null(), -32700, "Parse error");
    return;
  }
  if (!message->is_object()) {
    send_error(*state, JsonValue::null(), -32600, "Invalid Request");
    return;
  }
  const JsonValue* method = find_member(*message, "method");
  if (method == nullptr || !method->is_string()) return;
  const JsonValue* id = find_member(*message, "id");
  if (id != nullptr && !id->is_null()) {
    start_request(state, std::move(line), std::move(*message));
    return;
  }
  if (method->text() == "notifications/cancelled") {
    cancel_request(*state, *message);
    return;
  }
  if (state->config.configured()) start_notification(state, std::move(line), method->text());
}

std::size_t cancel_all_in_flight(BridgeState& state) {
  std::lock_guard lock(state.state_lock);
  for (auto& [key, handle] : state.in_flight) handle->cancel();
  return state.in_flight.size();
}

void read_messages(const std::shared_ptr<BridgeState>& state, int input_fd) {
  LineAssembly line(state->config.max_message_bytes);
  std::string block(kReadBlock, '\0');
  bool read_failed = false;
  for (;;) {
    const ssize_t n = ::read(input_fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) read_failed = true;  // treated as the end of input
    if (n <= 0) break;
    std::string_view bytes(block.data(), static_cast<std::size_t>(n));
    while (!bytes.empty()) {
      const void* found = std::memchr(bytes.data(), '\n', bytes.size());
      if (found == nullptr) {
        line.add(bytes);
        break;
      }
      const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data()) + 1;
      line.add(bytes.substr(0, end));
      line.finish(state);
      bytes.remove_prefix(end);
    }
  }
  // The last line may lack its line feed; a read error discards it.
  if (!line.empty() && !read_failed) line.finish(state);
  const std::size_t cancelled = cancel_all_in_flight(*state);
  if (state->log.enabled()) {
    state->log.write(std::string(read_failed ? "standard input could not be read" : "end of input") +
                     ": requests in flight cancelled: " + std::to_string(cancelled));
  }
}

void message_loop(const std::shared_ptr<BridgeState>& state, int input_fd) {
  read_messages(state, input_fd);
  // A line that is being written is finished first (for a while, in case
  // the client has stopped reading). Workers may still run: end the process
  // without running destructors under them.
  close_output(*state, kLastLineWait);
  ::_exit(0);
}

}  // namespace bridge
