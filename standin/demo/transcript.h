// Transcript: what the demo shows on standard output. Each step gets a
// heading and a caption; each message a line stamped with the seconds since
// the start and marked "→" (sent to the bridge) or "←" (received from it),
// followed by the message as pretty JSON; a command the demo runs is shown
// with "$" and its report line by line, verdicts coloured. Colours only on a
// terminal. Used
// by the demo's main thread only.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "json/value.h"

namespace bridge::demo {

class Transcript {
 public:
  Transcript();

  void heading(std::string_view title);
  void caption(std::string_view text);
  void sent(const JsonValue& message);
  void received(const JsonValue& message);
  // A line that is not JSON, as it came.
  void received_text(std::string_view line);
  // A line of the application's own log.
  void app_log(std::string_view line);
  // A command line the demo runs, and the report it printed.
  void command(std::string_view line);
  void report(std::string_view text);
  void success(std::string_view text);
  void failure(std::string_view text);

  double seconds() const;

 private:
  void message(std::string_view arrow, std::string_view colour, const JsonValue& value);
  std::string paint(std::string_view colour, std::string_view text) const;

  std::chrono::steady_clock::time_point start_;
  int step_ = 0;
  bool colour_;
};

}  // namespace bridge::demo
