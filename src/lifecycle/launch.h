// Starting the application once, however many requests need it, and waiting
// until it answers.
//
// The first request that finds the application unreachable becomes the
// launcher of a LaunchAttempt: it checks for a running instance, starts the
// application if there is none, and probes it with "ping" every 300 ms until
// it answers or `launch_timeout` passes. Requests arriving meanwhile wait on
// the same attempt. Every request then retries its own forward.
// `state_lock` is held only to look at or change `launch_in_progress`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/forwarding.h"
#include "core/state.h"

namespace bridge {

// Never returns NotRunning: an application that never answers gives Failed
// with the localized "not_responding" text.
ForwardOutcome launch_and_forward(BridgeState& state, std::string_view body, const JsonValue& id,
                                  const std::shared_ptr<CancelHandle>& handle, MessageSink& sink);

// Probes until the application answers (Ready) or the deadline passes;
// `probes_sent`, when given, counts the probes.
LaunchAttempt::Outcome wait_until_ready(BridgeState& state, std::uint64_t* probes_sent = nullptr);

// {"jsonrpc":"2.0","id":"bridge-probe-N","method":"ping"}
std::string probe_message(std::uint64_t number);

}  // namespace bridge
