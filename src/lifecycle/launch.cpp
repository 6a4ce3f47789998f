/*
 * Starts the application once for all requests that find it unreachable, and then retries each
 * request. launch_and_forward asks join_or_start for the attempt shared in
 * state.launch_in_progress, and the first caller becomes the launcher. The launcher runs
 * run_launch: it starts the application unless an instance already holds the lock, probes with
 * ping until an answer comes or the deadline passes, clears launch_in_progress under state_lock
 * and then publishes the outcome. Every caller, launcher or not, forwards its own request again
 * only when the outcome is Ready.
 */
#include "lifecycle/launch.h"

#include <chrono>
#include <thread>

#include "i18n/messages.h"
#include "lifecycle/instance.h"
#include "log/log_text.h"
#include "platform/launcher.h"
#include "transport/http_exchange.h"

namespace bridge {
namespace {

using Clock = std::chrono::steady_clock;

// Pause between probes; probes that fail at once repeat about three times a second.
constexpr std::chrono::milliseconds kProbePause{300};
// One probe may wait this long for a reply, so a single round can run past the launch deadline by
// up to this much.
constexpr std::chrono::seconds kProbeReadTimeout{5};

// Now plus `timeout`, saturated: a timeout too large for the clock means
// waiting without end rather than a deadline in the past.
Clock::time_point deadline_after(std::chrono::duration<std::uint64_t> timeout) {
  const Clock::time_point now = Clock::now();
  // Room left before the clock's maximum, in whole seconds; it is never negative because now
  // cannot exceed max.
  const auto room = std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now);
  // Returning max here keeps now + timeout from overflowing, e.g. a timeout of 2^64-1 seconds
  // gives max, and the deadline is then never reached.
  if (timeout.count() >= static_cast<std::uint64_t>(room.count())) return Clock::time_point::max();
  return now + std::chrono::seconds(static_cast<std::chrono::seconds::rep>(timeout.count()));
}

bool probe_answered(BridgeState& state) {
  // fetch_add gives each probe its own id, e.g. a counter at 7 gives "bridge-probe-7" and leaves
  // 8.
  const std::string probe = probe_message(state.internal_id_counter.fetch_add(1));
  DiscardingSink sink;
  const ExchangeResult result =
      post_to_app(state.config.exchange_target(), probe, nullptr, std::chrono::milliseconds(kProbeReadTimeout), sink);
  // A completed exchange or an error of kind HttpStatus counts as an answer; any other error keeps
  // the loop probing.
  return result.is_completed() || result.error().kind == ExchangeErrorKind::HttpStatus;
}

// Joins the attempt in progress, or starts one and returns with
// `is_launcher` set.
std::shared_ptr<LaunchAttempt> join_or_start(BridgeState& state, bool& is_launcher) {
  // The test and the store happen under one lock, so only one caller at a time can find no attempt
  // and become the launcher.
  std::lock_guard lock(state.state_lock);
  if (state.launch_in_progress) {
    is_launcher = false;
    return state.launch_in_progress;
  }
  is_launcher = true;
  state.launch_in_progress = std::make_shared<LaunchAttempt>();
  return state.launch_in_progress;
}

// Starts the application unless it runs or there is no bundle to start;
// what was done, for the diagnostics log.
std::string start_unless_running(BridgeState& state) {
  // Nothing is started here, but run_launch still probes until the deadline.
  if (!state.config.app_bundle) return "no application bundle holds the bridge: nothing started";
  if (app_instance_running(state.config.profile_dir, state.config.app_bundle)) return "the application is already running (its lock is held)";
  start_application(*state.config.app_bundle, state.config.inherited_open_file_limit);
  return "started " + log_text(*state.config.app_bundle, 400);
}

LaunchAttempt::Outcome run_launch(BridgeState& state, LaunchAttempt& attempt) {
  const Clock::time_point start = Clock::now();
  const std::string started = start_unless_running(state);
  if (state.log.enabled()) state.log.write("launch: " + started);
  std::uint64_t probes = 0;
  const LaunchAttempt::Outcome outcome = wait_until_ready(state, &probes);
  if (state.log.enabled()) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    state.log.write(std::string("launch: ") +
                    (outcome == LaunchAttempt::Outcome::Ready ? "the application answered" : "no answer") +
                    " after " + std::to_string(probes) + " probes, " + std::to_string(elapsed) + " ms");
  }
  {
    std::lock_guard lock(state.state_lock);
    // Cleared before publishing, so a request that checks after this point starts a fresh attempt
    // instead of joining the finished one; waiters keep the old attempt alive through their
    // shared_ptr.
    state.launch_in_progress.reset();
  }
  attempt.publish(outcome);
  return outcome;
}

ForwardOutcome not_responding(const BridgeState& state) {
  return ForwardOutcome::failed(ExchangeError::failed(localized_message("not_responding", state.config.app_name)));
}

}  // namespace

std::string probe_message(std::uint64_t number) {
  return "{\"jsonrpc\":\"2.0\",\"id\":\"bridge-probe-" + std::to_string(number) + "\",\"method\":\"ping\"}";
}

LaunchAttempt::Outcome wait_until_ready(BridgeState& state, std::uint64_t* probes_sent) {
  const Clock::time_point deadline = deadline_after(state.config.launch_timeout);
  for (;;) {
    // The deadline is checked before each probe, so a zero launch_timeout returns NotResponding
    // without sending one.
    if (Clock::now() >= deadline) return LaunchAttempt::Outcome::NotResponding;
    // Counted before probing, so the probe that finally answers is included.
    if (probes_sent != nullptr) ++*probes_sent;
    if (probe_answered(state)) return LaunchAttempt::Outcome::Ready;
    std::this_thread::sleep_for(kProbePause);  // resumes by itself after signals
  }
}

ForwardOutcome launch_and_forward(BridgeState& state, std::string_view body, const JsonValue& id,
                                  const std::shared_ptr<CancelHandle>& handle, MessageSink& sink) {
  bool is_launcher = false;
  const std::shared_ptr<LaunchAttempt> attempt = join_or_start(state, is_launcher);
  // Only the launcher runs the launch; every other caller takes its outcome from the shared
  // attempt's wait.
  const LaunchAttempt::Outcome outcome = is_launcher ? run_launch(state, *attempt) : attempt->wait();

  if (outcome != LaunchAttempt::Outcome::Ready) return not_responding(state);
  // A request cancelled while the launch ran is not forwarded.
  if (handle && handle->is_cancelled()) return ForwardOutcome::failed(ExchangeError::cancelled());
  ForwardOutcome retried = forward_to_app(state, body, id, handle, sink);
  // NotRunning after a Ready launch is reported as not responding, which keeps NotRunning out of
  // this function's results.
  if (retried.kind() == ForwardOutcome::Kind::NotRunning) return not_responding(state);
  return retried;
}

}  // namespace bridge
