#include "core/message_loop.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/dispatcher.h"
#include "core/forwarding.h"
#include "core/output.h"
#include "core/unicode_space.h"
#include "json/parser.h"
#include "json/utf8.h"
#include "json/writer.h"

namespace bridge {
namespace {

constexpr std::size_t kReadBlock = 64 * 1024;

void start_request(const std::shared_ptr<BridgeState>& state, std::string line, JsonValue request) {
  JsonValue id = deep_copy(*find_member(request, "id"));
  auto handle = std::make_shared<CancelHandle>();
  std::string key = canonical_text(id);
  {
    std::lock_guard lock(state->state_lock);
    state->in_flight.insert_or_assign(std::move(key), handle);
  }
  state->workers.start([work = RequestWork{std::move(line), std::move(request), std::move(id), state,
                                           std::move(handle)}]() mutable { handle_request(std::move(work)); });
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
  if (state->config.configured()) {
    state->workers.start([state, line = std::move(line)] { forward_notification(*state, line); });
  }
}

void cancel_all_in_flight(BridgeState& state) {
  std::lock_guard lock(state.state_lock);
  for (auto& [key, handle] : state.in_flight) handle->cancel();
}

void read_messages(const std::shared_ptr<BridgeState>& state, int input_fd) {
  std::string pending;  // bytes of the line being assembled
  std::string block(kReadBlock, '\0');
  bool read_failed = false;
  for (;;) {
    const ssize_t n = ::read(input_fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) read_failed = true;  // treated as the end of input
    if (n <= 0) break;
    std::size_t start = 0;
    const std::size_t length = static_cast<std::size_t>(n);
    while (start < length) {
      const void* found = std::memchr(block.data() + start, '\n', length - start);
      if (found == nullptr) {
        pending.append(block, start, length - start);
        break;
      }
      const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(found) - block.data()) + 1;
      pending.append(block, start, end - start);
      handle_line(state, std::move(pending));
      pending = std::string();
      start = end;
    }
  }
  // The last line may lack its line feed; a read error discards it.
  if (!pending.empty() && !read_failed) handle_line(state, std::move(pending));
  cancel_all_in_flight(*state);
}

void message_loop(const std::shared_ptr<BridgeState>& state, int input_fd) {
  read_messages(state, input_fd);
  // Workers may still run: end the process without running destructors
  // under them. Every line already written went out unbuffered.
  ::_exit(0);
}

}  // namespace bridge
