// Serving one accepted connection: read the request, check its target and
// token, hand the JSON-RPC message (or batch) to the McpService and write the
// reply in the chosen form:
//   format   Json    one JSON document (progress notifications are dropped);
//            Array   a JSON array: the notifications, then the reply;
//            Stream  an event stream, one "data:" event per message, each
//                    sent as soon as it exists.
//            Auto picks Stream for slow tool calls, Array for batches and
//            Json otherwise.
//   framing  see HttpReplyWriter; Auto picks Chunked for streams and
//            ContentLength otherwise.
// Runs on the connection's own thread; the socket is closed when it returns.
#pragma once

#include "app/activity_log.h"
#include "app/mcp_service.h"
#include "app/settings.h"
#include "base/unique_fd.h"

namespace bridge::standin {

void serve_connection(UniqueFd socket, McpService& service, const StandinSettings& settings, const ActivityLog& log);

}  // namespace bridge::standin
