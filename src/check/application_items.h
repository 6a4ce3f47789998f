// The report's lines on the application: is it running (the process id in
// its "SingletonLock"), does its endpoint accept connections, and does it
// answer one "ping" sent through the bridge's own exchange (post_to_app).
// Nothing is started and nothing but that one ping is sent.
#pragma once

#include <optional>

#include "check/check_line.h"
#include "core/config.h"

namespace bridge {

// `running` is app_instance_running's answer for `config`; the line says
// what it rests on.
CheckLine application_line(const BridgeConfig& config, bool running);

// The connection to `endpoint` (nothing when the endpoint setting is not
// usable), then the ping, sent only when the bridge is configured and the
// connection was accepted. `running` shapes the advice on a refusal.
CheckReport endpoint_lines(const std::optional<Endpoint>& endpoint, const BridgeConfig& config, bool running);

}  // namespace bridge
