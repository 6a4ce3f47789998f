/*
 * Two of the message sinks: one writes its lines to the client in a single batch, the other keeps
 * only a result.
 */
#include "core/sinks.h"

#include "core/output.h"
#include "json/parser.h"

namespace bridge {

void PassThroughSink::deliver(std::string message) { lines_.push_back(std::move(message)); }

void PassThroughSink::flush() {
  if (lines_.empty()) return;
  write_lines(state_, lines_);
  lines_.clear();
}

void ResultSink::deliver(std::string message) {
  // The reset comes first, so a message that fails to parse or has no result leaves nothing.
  result.reset();
  auto value = parse_json(message);
  if (!value) return;
  if (JsonValue* found = find_member(*value, "result")) result = std::move(*found);
}

}  // namespace bridge
