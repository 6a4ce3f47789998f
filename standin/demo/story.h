// Story: the demo's conversation with the bridge, step by step. Each step
// sends its messages, shows what comes back and checks it; the first step
// that does not get what it expects ends the story with its reason. Whatever
// happens, the stand-in application started on the way is stopped and the
// temporary directory removed. Used by the demo's main thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "demo/bridge_check.h"
#include "demo/bridge_session.h"
#include "demo/demo_setup.h"
#include "demo/transcript.h"
#include "harness/temp_dir.h"
#include "json/value.h"

namespace bridge::demo {

class Story {
 public:
  explicit Story(std::string bundle);
  ~Story();
  Story(const Story&) = delete;
  Story& operator=(const Story&) = delete;

  // Runs every step; true when all went as expected.
  bool run();
  // Stops the application and removes the temporary directory. Safe to call
  // from another thread while run() is going on (it reads only what the
  // constructor set); the caller ends the process right after.
  void interrupt() const;

 private:
  bool set_up();
  bool handshake_while_down();
  bool listing_launches_the_app();
  bool draw_on_a_canvas();
  bool long_call_streams_progress();
  bool cancelled_call();
  bool export_png();
  bool check_the_set_up();
  bool check_with_a_wrong_token();
  bool app_quits();
  bool listing_from_the_cache();
  bool call_relaunches_and_tools_change();
  bool client_goes_away();

  // Sends a tool call and checks that it succeeds.
  bool call_tool(int id, std::string_view name, std::string_view arguments);
  // The "result" of the reply to `id` that arrives within `timeout`.
  std::optional<JsonValue> result_of(int id, std::chrono::milliseconds timeout,
                                     std::vector<JsonValue>* others = nullptr);
  // Runs `mcp-bridge --check` from the bundle with `environment`, shows the
  // command (after `shown_settings`, the settings that differ from the
  // client's) and its report; nothing when it did not end normally.
  std::optional<CheckRun> show_check(const std::vector<std::string>& environment, std::string_view shown_settings);
  void show_app_log();
  bool fail(std::string reason);

  std::string bundle_;
  Transcript transcript_;
  const harness::TempDir scratch_{"vantelo-demo"};
  const std::uint16_t port_;
  const std::string profile_dir_;
  AppHandle app_;
  std::string bridge_path_;
  std::vector<std::string> bridge_environment_;
  std::unique_ptr<BridgeSession> bridge_;
  std::string failure_;
};

}  // namespace bridge::demo
