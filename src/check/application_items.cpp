/*
 * Builds the report's lines on the application. application_line reads the process id from the
 * profile's "SingletonLock". endpoint_lines tries one TCP connection to the endpoint's loopback
 * port, then posts one ping through post_to_app and looks for a JSON-RPC answer. The ping is sent
 * only when the authorization setting is usable and the connection was accepted, so at most one
 * request reaches the application. The caller works out `running` once; it decides the application
 * line's verdict and shapes the advice on a refused connection.
 */
#include "check/application_items.h"

#include "check/loopback_connect.h"
#include "core/forwarding.h"
#include "json/utf8.h"
#include "lifecycle/instance.h"
#include "lifecycle/launch.h"
#include "platform/executable_path.h"
#include "platform/read_link.h"
#include "transport/exchange_result.h"
#include "transport/http_exchange.h"

namespace bridge {
namespace {

// Bounds how long the ping waits for its reply.
constexpr std::chrono::seconds kPingReadTimeout{5};

std::string address_text(const Endpoint& endpoint) { return "127.0.0.1:" + std::to_string(endpoint.port); }

// Only Accepted is Ok. A refusal while the application runs points at its MCP switch or port, and
// a refusal otherwise means nothing listens. Failed leaves the switch and reaches the last return,
// which adds the system's error text for `result.error`.
CheckLine connection_line(const Endpoint& endpoint, const ConnectResult& result, bool running) {
  const char* item = "endpoint";
  const std::string address = address_text(endpoint);
  switch (result.outcome) {
    case ConnectOutcome::Accepted:
      return {Verdict::Ok, item, address + " accepts connections"};
    case ConnectOutcome::Refused:
      if (running) {
        return {Verdict::Problem, item,
                address + " refused the connection although Vantelo VIP runs: check that MCP is turned on in its "
                          "settings and that the port there is " + std::to_string(endpoint.port)};
      }
      return {Verdict::Problem, item,
              address + " refused the connection: nothing listens there. Open Vantelo VIP with MCP turned on, or "
                        "correct the port"};
    case ConnectOutcome::TimedOut:
      return {Verdict::Problem, item,
              address + " did not accept the connection within " + std::to_string(kConnectTimeout.count()) + " ms"};
    case ConnectOutcome::Failed:
      break;
  }
  return {Verdict::Problem, item, "connecting to " + address + " failed: " + os_error_text(result.error)};
}

// Notes whether any message of the reply answers the ping.
class PingReplySink final : public MessageSink {
 public:
  void deliver(std::string message) override {
    // answers_request compares the message with the id "bridge-probe-0", the one used by
    // probe_message(0) in ping_line. Other messages leave the flag as it is, and one matching
    // message anywhere in the reply is enough.
    if (answers_request(std::move(message), make_string("bridge-probe-0"))) answered = true;
  }
  bool answered = false;
};

// The status comes either from a completed exchange or from an HttpStatus error, so an HTTP error
// still reaches the status tests below. Refused and other failed exchanges return at once. A 2xx
// or 3xx reply without a matching JSON-RPC response still fails, because the bridge's real
// requests would then see malformed responses.
CheckLine ping_line(const BridgeConfig& config) {
  const char* item = "ping";
  PingReplySink sink;
  const ExchangeResult result = post_to_app(config.exchange_target(), probe_message(0), nullptr, kPingReadTimeout, sink);
  std::uint16_t status = 0;
  if (result.is_completed()) {
    status = result.status();
  } else if (result.error().kind == ExchangeErrorKind::HttpStatus) {
    status = result.error().status;
  } else if (result.error().kind == ExchangeErrorKind::Unreachable) {
    return {Verdict::Problem, item, "no answer: the connection was refused this time"};
  } else {
    return {Verdict::Problem, item, "no answer: " + result.error().text};
  }
  // 401 is singled out as a token problem; any other status from 400 up, such as 403, gives the
  // generic "HTTP 403: ..." line.
  if (status == 401) {
    return {Verdict::Problem, item,
            "refused with HTTP 401: Vantelo VIP does not accept this token; copy it again from its MCP settings"};
  }
  if (status >= 400) return {Verdict::Problem, item, "HTTP " + std::to_string(status) + ": Vantelo VIP answered with an error"};
  if (!sink.answered) {
    return {Verdict::Problem, item,
            "HTTP " + std::to_string(status) +
                ", but no JSON-RPC response to the ping came back: requests would get \"Malformed response\"; "
                "make sure the program at this port is Vantelo VIP"};
  }
  return {Verdict::Ok, item, "answered (HTTP " + std::to_string(status) + ")"};
}

}  // namespace

// Reads the target of the "SingletonLock" link; a missing link or a target without a process id is
// a Note. With `running` the line is Ok. Otherwise process_executable_path tells a reused process
// id (some other program runs under it) from an ended process. Every non-running case is a Note,
// never a Problem.
CheckLine application_line(const BridgeConfig& config, bool running) {
  const char* item = "application";
  const auto target = read_link(join_path(config.profile_dir, kSingletonLockName));
  if (!target) return {Verdict::Note, item, "not running (no \"SingletonLock\" in the profile directory)"};
  const auto pid = pid_from_lock_target(decode_utf8_lossy(*target));
  if (!pid) return {Verdict::Note, item, "not running (\"SingletonLock\" names no process id)"};
  const std::string pid_text = std::to_string(*pid);
  if (running) return {Verdict::Ok, item, "running (pid " + pid_text + ", from \"SingletonLock\")"};
  const std::string named = "not running (\"SingletonLock\" names pid " + pid_text;
  if (const auto executable = process_executable_path(*pid)) {
    return {Verdict::Note, item, named + ", which runs " + *executable + ", not a program of this bundle)"};
  }
  return {Verdict::Note, item, named + ", which has ended)"};
}

// Always gives exactly two lines, the endpoint first and then the ping. The authorization setting
// is tested before the connection, so an unusable token is reported even when the connection also
// failed.
CheckReport endpoint_lines(const std::optional<Endpoint>& endpoint, const BridgeConfig& config, bool running) {
  if (!endpoint) {
    return {{Verdict::Note, "endpoint", "not tried: VANTELO_MCP_ENDPOINT is not usable"},
            {Verdict::Note, "ping", "not sent: VANTELO_MCP_ENDPOINT is not usable"}};
  }
  const ConnectResult connection = connect_to_loopback_port(endpoint->port, kConnectTimeout);
  CheckReport lines{connection_line(*endpoint, connection, running)};
  if (!config.configured()) {
    lines.push_back({Verdict::Note, "ping", "not sent: VANTELO_MCP_AUTHORIZATION is not usable"});
  } else if (connection.outcome != ConnectOutcome::Accepted) {
    lines.push_back({Verdict::Note, "ping", "not sent: no connection"});
  } else {
    lines.push_back(ping_line(config));
  }
  return lines;
}

}  // namespace bridge
