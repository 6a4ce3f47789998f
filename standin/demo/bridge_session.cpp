/*
 * Drives the bridge as a child process that speaks JSON-RPC one line per message. send writes a
 * serialized message and a newline to the child's input, and receive parses lines from its output
 * through a LineReader. receive_until and reply_to build on receive and share one deadline across
 * the messages they skip. finish closes the input so that the bridge sees end of file. Every
 * message, and every line that is not JSON, goes to the transcript.
 */
#include "demo/bridge_session.h"

#include "harness/deadline.h"
#include "harness/descriptors.h"
#include "json/parser.h"
#include "json/writer.h"

namespace bridge::demo {

// The demo blocks its stop signals; the bridge gets them back.
BridgeSession::BridgeSession(const std::string& executable, const std::vector<std::string>& environment,
                             Transcript& transcript)
    : transcript_(transcript),
      child_({.arguments = {executable}, .environment = environment, .unblock_signals = true}),
      output_(child_.output().get()) {}

// A bridge still running is killed as the child goes.
BridgeSession::~BridgeSession() = default;

bool BridgeSession::send(const JsonValue& message) {
  // The message is shown before the write, so it appears even when the write fails.
  transcript_.sent(message);
  return harness::write_all(child_.input().get(), to_json(message) + "\n");
}

std::optional<JsonValue> BridgeSession::receive(std::chrono::milliseconds timeout) {
  const harness::Deadline deadline(timeout);
  // A line that does not parse is shown and skipped without ending the wait. The loop stops only
  // when the reader gives no line, at end of output or at the deadline.
  while (const auto line = output_.next_line(deadline)) {
    auto message = parse_json(*line);
    if (message) {
      transcript_.received(*message);
      return message;
    }
    transcript_.received_text(*line);  // shown, but it is not a message
  }
  return std::nullopt;
}

std::optional<JsonValue> BridgeSession::receive_until(const std::function<bool(const JsonValue&)>& wanted,
                                                      std::chrono::milliseconds timeout, std::vector<JsonValue>* others) {
  const harness::Deadline deadline(timeout);
  // Each receive gets only what is left of the overall deadline, so unwanted messages cannot
  // stretch the wait past timeout.
  while (auto message = receive(deadline.remaining())) {
    if (wanted(*message)) return message;
    if (others != nullptr) others->push_back(std::move(*message));
  }
  return std::nullopt;
}

std::optional<JsonValue> BridgeSession::reply_to(int id, std::chrono::milliseconds timeout,
                                                 std::vector<JsonValue>* others) {
  const std::string id_text = std::to_string(id);
  return receive_until(
      [&](const JsonValue& message) {
        const JsonValue* message_id = find_member(message, "id");
        // A reply has no "method" and a numeric id whose text equals the decimal form of id, so a
        // request from the bridge that uses the same id is not taken for a reply.
        return find_member(message, "method") == nullptr && message_id != nullptr && message_id->is_number() &&
               message_id->text() == id_text;
      },
      timeout, others);
}

std::optional<int> BridgeSession::finish(std::chrono::milliseconds timeout) {
  child_.input().reset();
  const auto exit = child_.wait_exit(timeout);
  if (!exit) return std::nullopt;
  return exit->code;
}

}  // namespace bridge::demo
