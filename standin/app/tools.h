// ToolBox: the stand-in's tools, a small picture editor: "create_canvas",
// "draw_shape", "apply_filter" (slow, reports progress, can be cancelled),
// "export_png" (an image content item) and, when switched on, "flip_canvas".
// It gives the tool definitions for "tools/list" and carries out
// "tools/call". Safe from any thread: the canvases are behind their store's
// lock and the rest is read-only after construction.
#pragma once

#include <optional>
#include <string_view>

#include "app/activity_log.h"
#include "app/canvas_store.h"
#include "app/request_context.h"
#include "app/settings.h"
#include "json/value.h"

namespace bridge::standin {

struct ToolOutcome {
  // The "tools/call" result (failures of the tool itself carry "isError").
  std::optional<JsonValue> result;
  // Or a JSON-RPC error object: unknown tool, arguments that are no object.
  std::optional<JsonValue> error;
  // Or neither: the call was cancelled and gets no reply.
};

class ToolBox {
 public:
  ToolBox(const StandinSettings& settings, const ActivityLog& log);

  // The tool definitions, in listing order.
  const JsonValue::Array& definitions() const { return definitions_; }
  // Whether a call of `name` takes long enough to stream its progress.
  static bool is_long_running(std::string_view name) { return name == "apply_filter"; }

  // Runs the tool `name` with `arguments` (may be null); progress
  // notifications go to `context` when `progress_token` is given.
  ToolOutcome call(std::string_view name, const JsonValue* arguments, const JsonValue* progress_token,
                   RequestContext& context);

 private:
  ToolOutcome create_canvas(const JsonValue& arguments);
  ToolOutcome draw_shape(const JsonValue& arguments);
  ToolOutcome apply_filter(const JsonValue& arguments, const JsonValue* progress_token, RequestContext& context);
  ToolOutcome export_png(const JsonValue& arguments);
  ToolOutcome flip_canvas(const JsonValue& arguments);

  const StandinSettings& settings_;
  const ActivityLog& log_;
  JsonValue::Array definitions_;
  CanvasStore canvases_;
};

}  // namespace bridge::standin
