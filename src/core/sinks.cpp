#include "core/sinks.h"

#include "core/app_message_writer.h"
#include "json/parser.h"

namespace bridge {

void PassThroughSink::deliver(std::string message) { write_app_message(state_, message); }

void ResultSink::deliver(std::string message) {
  result.reset();
  auto value = parse_json(message);
  if (!value) return;
  if (JsonValue* found = find_member(*value, "result")) result = std::move(*found);
}

}  // namespace bridge
