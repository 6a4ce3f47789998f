/*
 * Assembles the `--check` report in a fixed order: the bridge, the settings, the profile directory
 * and its cache, the application and its endpoint, and the language. The configuration is loaded
 * once from the given environment, so each line judges the values the bridge itself would use.
 * run_check feeds in the process environment, its own path and the clock. The exit status comes
 * from check_passed.
 */
#include "check/check_report.h"

#include <cstdlib>

#include "check/application_items.h"
#include "check/bridge_items.h"
#include "check/language_item.h"
#include "check/profile_items.h"
#include "check/report_text.h"
#include "check/setting_items.h"
#include "check/standard_output.h"
#include "json/utf8.h"
#include "lifecycle/instance.h"
#include "platform/executable_path.h"

namespace bridge {
namespace {

// Moves each line to the end of the report, keeping their order.
void append(CheckReport& report, CheckReport lines) {
  for (CheckLine& line : lines) report.push_back(std::move(line));
}

// Unset or non-UTF-8 text gives nothing, and so does text that parse_endpoint rejects;
// endpoint_lines then reports both of its items as not tried.
std::optional<Endpoint> endpoint_setting(const EnvironmentLookup& environment) {
  const auto text = environment("VANTELO_MCP_ENDPOINT");
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return parse_endpoint(*text);
}

}  // namespace

CheckReport check_report(const EnvironmentLookup& environment, const std::optional<std::string>& executable_path,
                         std::time_t now) {
  const BridgeConfig config = load_config_from(environment, executable_path);
  CheckReport report{version_line(), executable_line(executable_path)};
  append(report, bundle_lines(config, executable_path));
  report.push_back(endpoint_setting_line(environment));
  report.push_back(authorization_setting_line(environment));
  report.push_back(profile_setting_line(environment, config));
  report.push_back(launch_timeout_setting_line(environment, config));
  report.push_back(max_in_flight_setting_line(environment, config));
  report.push_back(max_message_setting_line(environment, config));
  report.push_back(log_setting_line(environment));
  report.push_back(profile_directory_line(config));
  report.push_back(cache_file_line(config, now));
  // Asked once, so the application line and the endpoint advice rest on the same answer and cannot
  // disagree.
  const bool running = app_instance_running(config.profile_dir, config.app_bundle);
  report.push_back(application_line(config, running));
  append(report, endpoint_lines(endpoint_setting(environment), config, running));
  report.push_back(language_line());
  return report;
}

int run_check() {
  const CheckReport report = check_report(process_environment(), current_executable_path(), std::time(nullptr));
  const bool printed = print_to_standard_output(format_check_report(report));
  // A failed print also exits with 1, even when every line passed.
  return printed && check_passed(report) ? 0 : 1;
}

}  // namespace bridge
