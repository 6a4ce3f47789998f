#include "demo/story.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <fstream>

#include "app/base64.h"
#include "app/mcp_service.h"
#include "app/settings.h"
#include "core/config.h"
#include "harness/loopback.h"
#include "json/parser.h"
#include "json/writer.h"

namespace bridge::demo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The stand-in needs this long to start listening, so that the bridge's
// probing shows.
constexpr int kStartDelayMs = 800;
constexpr int kFilterMs = 2000;
// Used where the reply includes starting the application; kReplyWait covers the other replies.
constexpr auto kLaunchWait = 30s;
constexpr auto kReplyWait = 20s;
// A check connects once and sends one ping; it ends long before this.
constexpr auto kCheckWait = 20s;

// Text that does not parse becomes a JSON null rather than an error; every literal message below
// goes through here.
JsonValue parse(std::string_view text) { return parse_json(text).value_or(JsonValue::null()); }

// A tool without a string "name" is listed as "?", so the exact-list comparisons in the steps fail
// and show it.
std::vector<std::string> tool_names(const JsonValue& result) {
  std::vector<std::string> names;
  const JsonValue* tools = find_member(result, "tools");
  // A missing or non-array "tools" gives an empty list, not a failure here.
  if (tools == nullptr || !tools->is_array()) return names;
  for (const JsonValue& tool : tools->items()) {
    const JsonValue* name = find_member(tool, "name");
    names.push_back(name != nullptr && name->is_string() ? name->text() : "?");
  }
  return names;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  // Puts ", " between names only, so {"a", "b", "c"} gives "a, b, c" and an empty list gives "".
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

bool is_tool_error(const JsonValue& result) {
  const JsonValue* error = find_member(result, "isError");
  // Only a boolean true counts as an error; a missing or non-boolean "isError" reads as success.
  return error != nullptr && error->is_bool() && error->as_bool();
}

bool has_method(const JsonValue& message, std::string_view method) {
  const JsonValue* value = find_member(message, "method");
  return value != nullptr && value->is_string() && value->text() == method;
}

bool is_progress_for(const JsonValue& message, std::string_view token) {
  if (!has_method(message, "notifications/progress")) return false;
  const JsonValue* params = find_member(message, "params");
  // A progress notification without "params" reads as not matching instead of dereferencing a null
  // pointer.
  const JsonValue* value = params != nullptr ? find_member(*params, "progressToken") : nullptr;
  return value != nullptr && value->is_string() && value->text() == token;
}

bool is_reply_to(const JsonValue& message, int id) {
  const JsonValue* value = find_member(message, "id");
  // Requests and notifications carry "method", so its absence marks a reply; the id is compared as
  // number text, e.g. 7 matches "7".
  return find_member(message, "method") == nullptr && value != nullptr && value->is_number() &&
         value->text() == std::to_string(id);
}

// The settings file of a bundle (see the stand-in's settings): private,
// since it holds the token.
bool write_settings_file(const std::string& path, const std::vector<std::string>& bridge_settings,
                         const std::vector<std::string>& standin_settings) {
  std::error_code error;
  // A failure to create the directory is ignored here; it surfaces as the open below failing.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  // Limited to owner read and write because the file carries the bearer token; a failure to change
  // permissions is ignored.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               error);
  file << "# Written by demo-client for this run.\n";
  for (const auto& line : bridge_settings) file << line << '\n';
  for (const auto& line : standin_settings) file << line << '\n';
  // False when any write or the flush failed, so set_up does not go on with a half-written file.
  return static_cast<bool>(file.flush());
}

long milliseconds_since(Clock::time_point start) {
  // duration_cast truncates, so 1234.9 ms elapsed reports 1234.
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

}  // namespace

// Members are initialised in declaration order, and scratch_ is declared before profile_dir_ and
// app_, so its path is ready when they use it; a port of 0 means none was found and is rejected in
// set_up.
Story::Story(std::string bundle)
    : bundle_(std::move(bundle)),
      port_(harness::pick_free_port()),
      profile_dir_(join_path(scratch_.path(), "profile")),
      app_(profile_dir_, join_path(scratch_.path(), "standin.log"), port_) {}

void Story::interrupt() const {
  // Reads only members the constructor set; remove_all with an error_code does not throw if the
  // directory is already gone.
  if (app_.running_pid()) app_.stop(5s);
  std::error_code ignored;
  if (scratch_.ok()) std::filesystem::remove_all(scratch_.path(), ignored);
}

Story::~Story() {
  // The application outlives the bridge, as the real one would: stop it.
  if (app_.running_pid()) app_.stop(10s);
}

// Returns false so a step can end with "return fail(...)"; a later call overwrites the stored
// reason.
bool Story::fail(std::string reason) {
  failure_ = std::move(reason);
  return false;
}

bool Story::run() {
  // The && chain fixes the order and stops at the first step that fails; each step leaves state
  // the next ones rely on.
  const bool ok = set_up() && handshake_while_down() && listing_launches_the_app() && draw_on_a_canvas() &&
                  long_call_streams_progress() && cancelled_call() && export_png() && check_the_set_up() &&
                  check_with_a_wrong_token() && app_quits() &&
                  listing_from_the_cache() && call_relaunches_and_tools_change() && client_goes_away();
  if (!ok) {
    // Lines the application logged since the last display are shown before the reason, to help
    // explain the failure.
    show_app_log();
    transcript_.failure(failure_);
    return false;
  }
  transcript_.success("The demo went as expected.");
  return true;
}

bool Story::set_up() {
  // X_OK requires the bridge executable to exist and be executable, not merely present.
  if (::access(join_path(bundle_, "Contents/MacOS/mcp-bridge").c_str(), X_OK) != 0) {
    return fail("no bridge in " + bundle_ + " (build first)");
  }
  if (!scratch_.ok()) return fail("cannot create a temporary directory");
  if (port_ == 0) return fail("cannot find a free port on 127.0.0.1");
  const std::string& profile = profile_dir_;
  // mkdir with 0700 fails if the profile already exists, so every run begins with an empty
  // profile.
  if (::mkdir(profile.c_str(), 0700) != 0) return fail("cannot create " + profile);

  // The demo runs a copy of the bundle whose settings file carries the
  // stand-in's own settings: macOS's "open" would pass no environment on.
  const std::string bundle = join_path(scratch_.path(), "Vantelo VIP.app");
  std::error_code error;
  // The error_code overload reports a failed copy instead of throwing; the copy is what gets its
  // own settings file.
  std::filesystem::copy(bundle_, bundle, std::filesystem::copy_options::recursive, error);
  if (error) return fail("cannot copy the bundle: " + error.message());
  const std::string endpoint = "http://127.0.0.1:" + std::to_string(port_) + "/mcp";
  const std::string token = random_token();
  const std::vector<std::string> bridge_settings = {
      "VANTELO_MCP_ENDPOINT=" + endpoint,
      "VANTELO_MCP_AUTHORIZATION=" + token,
      "VANTELO_MCP_PROFILE_DIR=" + profile,
  };
  const std::vector<std::string> standin_settings = {
      "VANTELO_STANDIN_START_DELAY_MS=" + std::to_string(kStartDelayMs),
      "VANTELO_STANDIN_FILTER_MS=" + std::to_string(kFilterMs),
      "VANTELO_STANDIN_LOG=" + join_path(scratch_.path(), "standin.log"),
  };
  // The settings go into the copy only, so the bundle that was built is left unchanged.
  if (!write_settings_file(join_path(bundle, "Contents/Resources/standin.env"), bridge_settings, standin_settings)) {
    return fail("cannot write the bundle's settings file");
  }

  std::vector<std::string> environment = bridge_settings;
  environment.push_back("VANTELO_MCP_LAUNCH_TIMEOUT=20");
  bridge_environment_ = child_environment(environment);
  bridge_path_ = join_path(bundle, "Contents/MacOS/mcp-bridge");
  const std::string& bridge_path = bridge_path_;
  transcript_.caption("Bundle:   " + bundle + " (a copy of " + bundle_ + ")");
  transcript_.caption("Bridge:   Contents/MacOS/mcp-bridge in it, started as an MCP client starts it");
  transcript_.caption("Endpoint: " + endpoint + ", a fresh token, profile " + profile);
  transcript_.caption("→ marks what the client sends to the bridge, ← what it gets back; {…} and …");
  transcript_.caption("mark parts left out of the display, app│ lines come from the application's log.");
  // The session shares transcript_, so what is sent and received appears in the transcript as it
  // happens.
  bridge_ = std::make_unique<BridgeSession>(bridge_path, bridge_environment_, transcript_);
  if (!bridge_->started()) return fail("cannot start " + bridge_path);
  return true;
}

bool Story::handshake_while_down() {
  transcript_.heading("Handshake while Vantelo VIP is not running");
  transcript_.caption("No \"SingletonLock\" in the profile and nothing on the port: the bridge answers");
  transcript_.caption("\"initialize\" itself and does not start the application for it.");
  // Precondition: the application must be down, or this step could not show the bridge answering
  // by itself.
  if (app_.running_pid()) return fail("the application runs already");
  bridge_->send(parse(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
                      R"("capabilities":{},"clientInfo":{"name":"demo-client","version":"1.0"}}})"));
  const auto result = result_of(1, kReplyWait);
  if (!result) return false;
  const JsonValue* info = find_member(*result, "serverInfo");
  const JsonValue* name = info != nullptr ? find_member(*info, "name") : nullptr;
  if (name == nullptr || !name->is_string()) return fail("the initialize result has no serverInfo name");
  if (name->text() == standin::kServerName) return fail("initialize was answered by the application");
  bridge_->send(parse(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"));
  if (app_.running_pid()) return fail("the handshake started the application");
  return true;
}

bool Story::listing_launches_the_app() {
  transcript_.heading("\"tools/list\" starts the application");
  transcript_.caption("Nothing is cached yet, so the bridge launches the bundle's executable, probes it with");
  transcript_.caption("\"ping\" every 300 ms until it answers (it takes " + std::to_string(kStartDelayMs) +
                      " ms to start), then forwards the request again.");
  // Timed from before sending, so the reported delay includes launching and probing the
  // application.
  const auto start = Clock::now();
  bridge_->send(parse(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"));
  const auto result = result_of(2, kLaunchWait);
  if (!result) return false;
  show_app_log();
  const auto names = tool_names(*result);
  // Compared as a whole vector, so the same four tools in another order also fail.
  if (names != std::vector<std::string>{"create_canvas", "draw_shape", "apply_filter", "export_png"}) {
    return fail("unexpected tools: " + joined(names));
  }
  const auto pid = app_.running_pid();
  if (!pid) return fail("the application answered but has no SingletonLock");
  transcript_.caption("Answered after " + std::to_string(milliseconds_since(start)) + " ms by the application, process " +
                      std::to_string(*pid) + ". Tools: " + joined(names) + ".");
  return true;
}

bool Story::draw_on_a_canvas() {
  transcript_.heading("Ordinary tool calls pass straight through");
  if (!call_tool(3, "create_canvas", R"({"width":160,"height":100,"background":"#f4efe6"})")) return false;
  if (!call_tool(4, "draw_shape", R"({"shape":"ellipse","x":20,"y":15,"width":120,"height":70,"color":"orange"})")) {
    return false;
  }
  return call_tool(5, "draw_shape", R"({"shape":"line","x":0,"y":99,"width":159,"height":-99,"color":"teal"})");
}

bool Story::long_call_streams_progress() {
  transcript_.heading("A long tool call streams its progress");
  transcript_.caption("The application answers with an event stream; the bridge passes each progress");
  transcript_.caption("notification on as it arrives (see the time stamps), then the result.");
  std::vector<JsonValue> before;
  bridge_->send(parse(R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"apply_filter",)"
                      R"("arguments":{"filter":"sepia"},"_meta":{"progressToken":"filter-6"}}})"));
  // before collects every message that arrives ahead of the reply, where the progress
  // notifications are counted.
  const auto result = result_of(6, kReplyWait, &before);
  if (!result) return false;
  const auto progress = std::count_if(before.begin(), before.end(),
                                      [](const JsonValue& message) { return is_progress_for(message, "filter-6"); });
  // Fewer than three matching notifications means the progress was not streamed; tokens other than
  // "filter-6" do not count.
  if (progress < 3) return fail("only " + std::to_string(progress) + " progress notifications before the result");
  if (is_tool_error(*result)) return fail("apply_filter failed");
  return true;
}

bool Story::cancelled_call() {
  transcript_.heading("Cancelling a call");
  transcript_.caption("The client cancels a running call: the bridge shuts that call's connection, the");
  transcript_.caption("application notices and stops, and the client gets no reply for it.");
  // Discards the log lines so far, so the wait below only sees lines logged after this point.
  app_.new_log_lines();  // only this call's lines are of interest here
  bridge_->send(parse(R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"apply_filter",)"
                      R"("arguments":{"filter":"blur"},"_meta":{"progressToken":"filter-7"}}})"));
  std::vector<JsonValue> seen;
  // Waiting for the first progress ensures the call is running before it is cancelled; otherwise
  // the cancel could arrive before the call.
  if (!bridge_->receive_until([](const JsonValue& message) { return is_progress_for(message, "filter-7"); }, kReplyWait,
                              &seen)) {
    return fail("no progress from the call to cancel");
  }
  bridge_->send(parse(R"({"jsonrpc":"2.0","method":"notifications/cancelled",)"
                      R"("params":{"requestId":7,"reason":"The user pressed Stop"}})"));
  std::vector<std::string> log;
  // Waits up to 10 s for a log line containing this text; the lines it read are shown whether or
  // not it matched.
  const bool stopped = app_.wait_for_log("(request 7) cancelled", 10s, log);
  for (const auto& line : log) transcript_.app_log(line);
  if (!stopped) return fail("the application did not see the cancelled call end");
  transcript_.caption("A ping afterwards shows the bridge is still at the client's service:");
  bridge_->send(parse(R"({"jsonrpc":"2.0","id":8,"method":"ping"})"));
  // The ping reply also proves the bridge still answers; messages arriving before it go into seen.
  const auto pong = result_of(8, kReplyWait, &seen);
  if (!pong) return false;
  // Any reply to id 7 among the collected messages means the cancellation did not stop the reply.
  for (const JsonValue& message : seen) {
    if (is_reply_to(message, 7)) return fail("the cancelled call got a reply");
  }
  return true;
}

bool Story::export_png() {
  transcript_.heading("An image result");
  bridge_->send(parse(R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"export_png","arguments":{}}})"));
  const auto result = result_of(9, kReplyWait);
  if (!result) return false;
  const JsonValue* content = find_member(*result, "content");
  if (content != nullptr && content->is_array()) {
    for (const JsonValue& item : content->items()) {
      const JsonValue* data = find_member(item, "data");
      if (data == nullptr || !data->is_string()) continue;
      // A decode failure or bytes that do not begin with the PNG file signature both fail the
      // step.
      const auto png = standin::base64_decode(data->text());
      if (!png || png->rfind("\x89PNG\r\n\x1a\n", 0) != 0) return fail("the image is not a PNG");
      transcript_.caption("The image item holds a PNG of " + std::to_string(png->size()) + " bytes (" +
                          std::to_string(data->text().size()) + " characters of base64, shortened above).");
      // Only the first content item with a string "data" is checked; items without one are
      // skipped.
      return true;
    }
  }
  return fail("export_png returned no image");
}

bool Story::check_the_set_up() {
  transcript_.heading("A person checks the set-up");
  transcript_.caption("\"mcp-bridge --check\" with the client's settings reports on everything the bridge");
  transcript_.caption("depends on, one verdict per line, and sends the running application one \"ping\".");
  const auto run = show_check(bridge_environment_, "");
  if (!run) return false;
  // The working set-up must give exit status 0; any other status fails here, before the ping line
  // is read.
  if (run->exit_status != 0) return fail("the check of a working set-up did not exit with 0");
  const auto ping = report_line(run->report, "ping");
  // Looks up the report line for "ping"; it must exist and carry the verdict "ok".
  if (!ping || ping->verdict != "ok") return fail("the check's ping did not pass");
  transcript_.caption("Exit status 0: the settings are well formed and the application answered.");
  return true;
}

bool Story::check_with_a_wrong_token() {
  transcript_.heading("The check finds a wrong token");
  transcript_.caption("The same check with a well-formed token that is not the application's: the");
  transcript_.caption("application refuses it, the ping line says so and what to do, the check exits with 1.");
  std::vector<std::string> environment = bridge_environment_;
  for (auto& entry : environment) {
    // Only the token entry is replaced, with a fresh random one, so every other setting matches
    // the working check.
    if (entry.starts_with("VANTELO_MCP_AUTHORIZATION=")) entry = "VANTELO_MCP_AUTHORIZATION=" + random_token();
  }
  const auto run = show_check(environment, "VANTELO_MCP_AUTHORIZATION=\"Bearer <64 other digits>\"");
  if (!run) return false;
  if (run->exit_status != 1) return fail("the check with a wrong token did not exit with 1");
  const auto ping = report_line(run->report, "ping");
  // The ping line must say PROBLEM and mention 401, so a check failing for another reason is not
  // taken for the refusal.
  if (!ping || ping->verdict != "PROBLEM" || ping->text.find("401") == std::string::npos) {
    return fail("the check with a wrong token did not report the refusal (HTTP 401)");
  }
  transcript_.caption("Exit status 1, and the refusal (HTTP 401) is named on the \"ping\" line.");
  return true;
}

std::optional<CheckRun> Story::show_check(const std::vector<std::string>& environment,
                                          std::string_view shown_settings) {
  app_.new_log_lines();  // only the check's own lines are of interest
  transcript_.command(std::string(shown_settings) + (shown_settings.empty() ? "" : " ") +
                      "Contents/MacOS/mcp-bridge --check");
  // The check runs the copied bridge directly, not through the session, so it does not touch the
  // client's conversation.
  CheckRun run = run_bridge_check(bridge_path_, environment, kCheckWait);
  transcript_.report(run.report);
  show_app_log();
  // An empty exit status means the check did not end normally within kCheckWait; the failure is
  // recorded and the caller only returns false.
  if (!run.exit_status) {
    fail("mcp-bridge --check did not end normally within " + std::to_string(kCheckWait.count()) + " s");
    return std::nullopt;
  }
  return run;
}

bool Story::app_quits() {
  transcript_.heading("The application quits");
  transcript_.caption("The demo quits the application (SIGTERM to the process in its SingletonLock) and");
  transcript_.caption("installs an update that adds a tool: its next start lists \"flip_canvas\" too.");
  // The file is created before the stop so the next start finds it; the temporary stream writes
  // one newline and closes at the end of the statement.
  std::ofstream(join_path(app_.profile_dir(), standin::kExtraToolFile)).put('\n');
  app_.new_log_lines();
  // The log is reset first so show_app_log then prints only the lines logged while quitting.
  if (!app_.stop(10s)) return fail("the application did not stop");
  show_app_log();
  return true;
}

bool Story::listing_from_the_cache() {
  transcript_.heading("\"tools/list\" while the application is down");
  transcript_.caption("The bridge answers from its cache of the application's last tool list, at once,");
  transcript_.caption("without starting the application.");
  const auto start = Clock::now();
  bridge_->send(parse(R"({"jsonrpc":"2.0","id":10,"method":"tools/list"})"));
  const auto result = result_of(10, kReplyWait);
  if (!result) return false;
  const long elapsed = milliseconds_since(start);
  // Both the process and the port are checked, so a start that has not yet written its
  // SingletonLock is caught too.
  if (app_.running_pid() || port_open(port_)) return fail("the cached listing started the application");
  const auto names = tool_names(*result);
  // The cache holds the list from the last run of the application, so the four old tools are
  // expected even though the extra-tool file now exists.
  if (names != std::vector<std::string>{"create_canvas", "draw_shape", "apply_filter", "export_png"}) {
    return fail("unexpected cached tools: " + joined(names));
  }
  transcript_.caption("Answered in " + std::to_string(elapsed) + " ms; the application is still down.");
  return true;
}

bool Story::call_relaunches_and_tools_change() {
  transcript_.heading("The next tool call starts the application again");
  transcript_.caption("After the call succeeds, the bridge re-reads the tools, finds that they changed");
  transcript_.caption("and says so with \"notifications/tools/list_changed\".");
  const auto start = Clock::now();
  bridge_->send(parse(R"({"jsonrpc":"2.0","id":11,"method":"tools/call","params":{"name":"create_canvas",)"
                      R"("arguments":{"width":64,"height":64,"background":"#1b2a4a"}}})"));
  // kLaunchWait because this call first has to start the application again.
  const auto created = result_of(11, kLaunchWait);
  if (!created) return false;
  const long elapsed = milliseconds_since(start);
  if (is_tool_error(*created)) return fail("create_canvas reported an error");
  // The notification may come after the call's reply, so it is waited for separately, for up to 10
  // s.
  if (!bridge_->receive_until([](const JsonValue& message) { return has_method(message, "notifications/tools/list_changed"); },
                              10s)) {
    return fail("no notifications/tools/list_changed after the call");
  }
  show_app_log();
  transcript_.caption("The call was answered " + std::to_string(elapsed) + " ms after it was sent (launch included).");

  transcript_.heading("The client reads the new tool list");
  bridge_->send(parse(R"({"jsonrpc":"2.0","id":12,"method":"tools/list"})"));
  const auto listing = result_of(12, kReplyWait);
  if (!listing) return false;
  const auto names = tool_names(*listing);
  // Only checks that flip_canvas was added; the other tools are not compared here.
  if (std::find(names.begin(), names.end(), "flip_canvas") == names.end()) {
    return fail("flip_canvas is not listed: " + joined(names));
  }
  return call_tool(13, "flip_canvas", R"({"direction":"vertical"})");
}

bool Story::client_goes_away() {
  transcript_.heading("The client goes away");
  transcript_.caption("The client closes the bridge's standard input; the bridge ends with status 0.");
  // finish is given 10 s; a bridge that has not ended by then does not give status 0.
  const auto status = bridge_->finish(10s);
  if (status != 0) return fail("the bridge did not end with status 0");
  transcript_.caption("The bridge ended with status 0; the application keeps running, as the real one");
  transcript_.caption("would, until the demo stops it.");
  // The application outlives the bridge, so the demo stops it here itself.
  if (!app_.stop(10s)) return fail("the application did not stop");
  return true;
}

bool Story::call_tool(int id, std::string_view name, std::string_view arguments) {
  // For id 3 and create_canvas this builds
  // {"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"create_canvas","arguments":{...}}};
  // arguments must be JSON object text, and the name is placed between quotes as it is.
  bridge_->send(parse(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
                      R"(,"method":"tools/call","params":{"name":")" + std::string(name) + R"(","arguments":)" +
                      std::string(arguments) + "}}"));
  const auto result = result_of(id, kReplyWait);
  if (!result) return false;
  if (is_tool_error(*result)) return fail(std::string(name) + " reported an error");
  return true;
}

std::optional<JsonValue> Story::result_of(int id, std::chrono::milliseconds timeout, std::vector<JsonValue>* others) {
  auto reply = bridge_->reply_to(id, timeout, others);
  if (!reply) {
    // Distinguishes a bridge whose output ended from a slow reply; 20000 ms is shown as "20 s".
    fail("no reply to request " + std::to_string(id) +
         (bridge_->output_ended() ? ": the bridge's output ended"
                                  : " within " + std::to_string(timeout.count() / 1000) + " s"));
    return std::nullopt;
  }
  const JsonValue* result = find_member(*reply, "result");
  // A reply without "result", such as a JSON-RPC error, fails with the whole reply as text.
  if (result == nullptr) {
    fail("request " + std::to_string(id) + " failed: " + to_json(*reply));
    return std::nullopt;
  }
  return deep_copy(*result);
}

void Story::show_app_log() {
  // new_log_lines returns only the lines logged since the last call, so each line is shown once.
  for (const auto& line : app_.new_log_lines()) transcript_.app_log(line);
}

}  // namespace bridge::demo
