// The demo's run of `mcp-bridge --check`: the real bridge against an
// application that accepts or refuses the token gives the report and the
// exit status the demo's story expects; a check that does not end is killed
// at its limit; and the report's line about an item is found by exactly
// that item.
#include "demo/bridge_check.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/scripted_server.h"
#include "harness/temp_dir.h"

namespace bridge::demo {
namespace {

using namespace std::chrono_literals;
using ::bridge::testing::json_reply;
using ::bridge::testing::response_head;
using ::bridge::testing::Script;
using ::bridge::testing::ScriptedServer;
using ::bridge::harness::TempDir;

constexpr auto kLimit = 30s;

TEST(BridgeCheckReport, TheLineOfAnItemIsFoundByExactlyThatItem) {
  const std::string report =
      "[ok]       application bundle: /x/Vantelo VIP.app\n"
      "[note]     application: not running (no \"SingletonLock\" in the profile directory)\n"
      "[PROBLEM]  ping: refused with HTTP 401: Vantelo VIP does not accept this token\n"
      "result: failed: 1 problem, marked [PROBLEM] above";
  struct Case {
    const char* item;
    std::optional<ReportLine> expected;
  };
  const Case cases[] = {
      {"application bundle", ReportLine{"ok", "/x/Vantelo VIP.app"}},
      {"application", ReportLine{"note", "not running (no \"SingletonLock\" in the profile directory)"}},
      {"ping", ReportLine{"PROBLEM", "refused with HTTP 401: Vantelo VIP does not accept this token"}},
      {"result", std::nullopt},  // the last line has no verdict
      {"app", std::nullopt},
      {"endpoint", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    const auto line = report_line(report, c.item);
    ASSERT_EQ(line.has_value(), c.expected.has_value());
    if (!line) continue;
    EXPECT_EQ(line->verdict, c.expected->verdict);
    EXPECT_EQ(line->text, c.expected->text);
  }
}

TEST(BridgeCheckRun, TheRealCheckPassesAnAcceptedTokenAndNamesTheRefusalOfAWrongOne) {
  struct Case {
    const char* desc;
    Script answer;
    int status;
    const char* ping_verdict;
    const char* ping_text;
  };
  const Case cases[] = {
      {"accepted", json_reply(R"({"jsonrpc":"2.0","id":"bridge-probe-0","result":{}})"), 0, "ok", "HTTP 200"},
      {"refused", Script().send(response_head(401, {"Content-Length: 0"})), 1, "PROBLEM", "HTTP 401"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desc);
    const ScriptedServer app(c.answer);
    const harness::TempDir profile;
    const CheckRun run = run_bridge_check(
        MCP_BRIDGE_BINARY,
        {"VANTELO_MCP_ENDPOINT=http://127.0.0.1:" + std::to_string(app.port()) + "/mcp",
         "VANTELO_MCP_AUTHORIZATION=Bearer " + std::string(64, 'a'), "VANTELO_MCP_PROFILE_DIR=" + profile.path(),
         "LANG=C"},
        kLimit);
    EXPECT_EQ(run.exit_status, c.status) << run.report;
    const auto ping = report_line(run.report, "ping");
    ASSERT_TRUE(ping.has_value()) << run.report;
    EXPECT_EQ(ping->verdict, c.ping_verdict);
    EXPECT_NE(ping->text.find(c.ping_text), std::string::npos) << ping->text;
  }
}

TEST(BridgeCheckRun, ACheckThatDoesNotEndOrCannotStartHasNoStatus) {
  const harness::TempDir dir;
  // Writes a line, then would wait far longer than the limit and exit with 0.
  const std::string hanging = dir.file("hanging-check");
  harness::write_file(hanging, "#!/bin/sh\necho started\nexec sleep 600\n");
  ::chmod(hanging.c_str(), 0700);
  const CheckRun stuck = run_bridge_check(hanging, {}, 200ms);
  EXPECT_EQ(stuck.exit_status, std::nullopt);
  EXPECT_EQ(stuck.report, "started\n");

  const CheckRun missing = run_bridge_check(dir.file("no-such-bridge"), {}, kLimit);
  EXPECT_EQ(missing.exit_status, std::nullopt);
  EXPECT_EQ(missing.report, "");
}

}  // namespace
}  // namespace bridge::demo
