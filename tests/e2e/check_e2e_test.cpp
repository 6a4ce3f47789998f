// `mcp-bridge --check` run as a person runs it: the real binary, a chosen
// environment and a scripted application (or none), and the report lines each
// setting and each answer of the application must produce, with the exit
// status. Every run also proves that the token never shows in the report.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/finished_process.h"
#include "support/loopback_ports.h"
#include "support/scripted_server.h"
#include "harness/temp_dir.h"

namespace bridge::testing {
namespace {

namespace fs = std::filesystem;

using Environment = std::map<std::string, std::string>;

// Digits that no path, port or text of the report could hold by chance.
const std::string kDigits = "0123456789abcdef0f1e2d3c4b5a6978FEDCBA98765432107a6b5c4d3e2f1a0b";
// Seven characters of "Bearer " plus the 64 of kDigits make the 71 characters the well-formed
// cases expect; the malformed token cases are built by cutting or extending this value.
const std::string kToken = "Bearer " + kDigits;

struct ReportLine {
  std::string verdict;  // "ok", "note", "warning", "PROBLEM"
  std::string text;
};

// One finished `--check` run: the exit status as run_to_end gave it, both streams, and the parsed
// report lines.
struct Report {
  std::optional<int> status;
  std::string output;
  std::string errors;
  // Keyed by the item before ": ", so a later line with the same item replaces an earlier one;
  // lines that do not start with '[' are not in it.
  std::map<std::string, ReportLine> lines;  // by item
};

// "[ok]       ITEM: TEXT" lines by their item.
std::map<std::string, ReportLine> lines_of(const std::string& output) {
  // Worked example: "[ok]       ping: answered (HTTP 200)" gives close 3, item "ping", verdict
  // "ok" and text "answered (HTTP 200)". Items may hold spaces ("cache file"), since the item ends
  // only at the first ": ".
  std::map<std::string, ReportLine> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    const auto end = output.find('\n', start);
    const std::string line = output.substr(start, end - start);
    // A last line without a line feed is still read: `end` is npos, the substring runs to the end
    // and `start` jumps to the size, ending the loop.
    start = end == std::string::npos ? output.size() : end + 1;
    // The closing "result: ..." line starts with a letter, so it is skipped; tests check it
    // through ends_with instead.
    if (!line.starts_with('[')) continue;
    const auto close = line.find(']');
    const auto item_start = line.find_first_not_of(' ', close + 1);
    const auto colon = line.find(": ", item_start);
    // The checks come after the finds: if no ']' exists, close + 1 wraps to 0, which is harmless
    // because the line is dropped here anyway.
    if (close == std::string::npos || item_start == std::string::npos || colon == std::string::npos) continue;
    lines[line.substr(item_start, colon - item_start)] = {line.substr(1, close - 1), line.substr(colon + 2)};
  }
  return lines;
}

// No run of 12 characters of the token's secret part reaches the report.
void expect_no_token_text(const std::string& output, const Environment& environment) {
  const auto token = environment.find("VANTELO_MCP_AUTHORIZATION");
  // With the token unset there is nothing to look for.
  if (token == environment.end()) return;
  const auto space = token->second.find(' ');
  // Without a space the whole value is the secret, as in the bare-token case.
  const std::string secret = space == std::string::npos ? token->second : token->second.substr(space + 1);
  // A 64-character secret gives 53 windows; a secret shorter than 12 characters is not checked at
  // all.
  for (std::size_t i = 0; i + 12 <= secret.size(); ++i) {
    const std::string piece = secret.substr(i, 12);
    // Windows holding a space are skipped, so the extra space of "Bearer  ..." or a trailing space
    // is never searched for on its own.
    if (piece.find(' ') != std::string::npos) continue;
    // A fatal failure here returns only from this helper; run_check still parses and returns the
    // report.
    ASSERT_EQ(output.find(piece), std::string::npos) << "the report shows part of the token:\n" << output;
  }
}

// The default binary is the built bridge; the bundle tests pass the path of a copy instead. Every
// run is checked for token text before its lines are parsed.
Report run_check(const Environment& environment, const std::string& binary = MCP_BRIDGE_BINARY) {
  const FinishedProcess run = run_to_end({binary, "--check"}, environment);
  expect_no_token_text(run.output, environment);
  return {run.exit_status, run.output, run.errors, lines_of(run.output)};
}

struct Expected {
  const char* item;
  const char* verdict;
  // Matched as a substring of the line's text, while the verdict must match exactly.
  std::string text;  // a part of the line's text
};

void expect_lines(const Report& report, const std::vector<Expected>& expected) {
  for (const auto& e : expected) {
    const auto line = report.lines.find(e.item);
    // The first missing item ends this helper, so later expectations of the same list are not
    // checked.
    ASSERT_NE(line, report.lines.end()) << "no line for " << e.item << " in:\n" << report.output;
    EXPECT_EQ(line->second.verdict, e.verdict) << e.item << ": " << line->second.text;
    EXPECT_NE(line->second.text.find(e.text), std::string::npos)
        << e.item << ": expected \"" << e.text << "\" in \"" << line->second.text << "\"";
  }
}

// How the application's port behaves in one case.
enum class App { Answers, AnswersSomethingElse, Unauthorized, ServerError, ClosesWithoutAnswer, NothingListens, NeverAccepts };

// The application's port for one case, kept open for the length of the run.
class AppStandIn {
 public:
  explicit AppStandIn(App app) {
    const auto reply = [](int status) {
      // The id is the one the bridge's ping carries, as the exchange test checks, so this body
      // counts as the answer to the ping.
      return json_reply(R"({"jsonrpc":"2.0","id":"bridge-probe-0","result":{}})", status);
    };
    switch (app) {
      case App::Answers:
        server_ = std::make_unique<ScriptedServer>(reply(200));
        break;
      // A JSON body that is not a JSON-RPC response must still be reported as a problem.
      case App::AnswersSomethingElse:  // HTTP 200, but no response to the ping
        server_ = std::make_unique<ScriptedServer>(json_reply(R"({"status":"ok"})"));
        break;
      case App::Unauthorized:
        // A status line with an empty body: the verdict must come from the status alone.
        server_ = std::make_unique<ScriptedServer>(Script().send(response_head(401, {"Content-Length: 0"})));
        break;
      case App::ServerError:
        server_ = std::make_unique<ScriptedServer>(Script().send(response_head(500, {"Content-Length: 0"})));
        break;
      case App::ClosesWithoutAnswer:
        // The connection is accepted and then closed with nothing sent, so the port test passes
        // but the ping gets no answer.
        server_ = std::make_unique<ScriptedServer>(Script().then_close());
        break;
      case App::NothingListens:
        // A port where connecting is refused outright.
        closed_ = std::make_unique<ClosedPort>();
        break;
      case App::NeverAccepts:
        // A port whose connections are never accepted, which the report expects to end after 1500
        // ms.
        never_ = std::make_unique<NeverAcceptingListener>();
        break;
    }
  }
  // Exactly one member is set by the constructor, so when neither of the first two is set the
  // third must be.
  std::uint16_t port() const {
    if (server_) return server_->port();
    if (closed_) return closed_->port();
    return never_->port();
  }
  // Null for NothingListens and NeverAccepts; only tests using App::Answers dereference it.
  ScriptedServer* server() const { return server_.get(); }

 private:
  std::unique_ptr<ScriptedServer> server_;
  std::unique_ptr<ClosedPort> closed_;
  std::unique_ptr<NeverAcceptingListener> never_;
};

class CheckTest : public ::testing::Test {
 protected:
  // Unlike the end-to-end fixture this sets no VANTELO_MCP_LAUNCH_TIMEOUT, so the report shows the
  // 90 s default.
  Environment environment_for(std::uint16_t port) const {
    return {{"VANTELO_MCP_ENDPOINT", "http://127.0.0.1:" + std::to_string(port) + "/mcp"},
            {"VANTELO_MCP_AUTHORIZATION", kToken},
            {"VANTELO_MCP_PROFILE_DIR", profile_.path()},
            {"LANG", "C"}};
  }

  // A fresh, empty directory for each test, which the exchange test relies on to prove that
  // nothing is written.
  harness::TempDir profile_;
};

// Changes to the environment of one case: a value, or nothing to unset.
using Changes = std::map<std::string, std::optional<std::string>>;

// "PORT" in a value stands for the application's port.
Environment changed(Environment environment, const Changes& changes, std::uint16_t port) {
  // The environment arrives by value, so the caller's copy stays as it was.
  for (const auto& [name, value] : changes) {
    if (!value) {
      environment.erase(name);
      continue;
    }
    std::string text = *value;
    if (const auto at = text.find("PORT"); at != std::string::npos) text.replace(at, 4, std::to_string(port));
    environment[name] = text;
  }
  return environment;
}

TEST_F(CheckTest, EachSettingAndEachAnswerOfTheApplicationGetsItsVerdict) {
  struct Case {
    const char* desc;
    Changes changes;
    App app;
    // The expected exit status: 1 as soon as any line is a PROBLEM, 0 when only ok, note or
    // warning lines appear.
    int status;
    std::vector<Expected> expected;
  };
  // Character counts in the token messages count the whole value: 71 when well formed, 72 with a
  // trailing space. The malformed launch timeout fails the run although the ping still succeeds.
  const Case cases[] = {
      {"well formed, the application answers", {}, App::Answers, 0,
       {{"VANTELO_MCP_ENDPOINT", "ok", "well formed: http://127.0.0.1:"},
        {"VANTELO_MCP_AUTHORIZATION", "ok", "well formed (71 characters"},
        {"endpoint", "ok", "accepts connections"},
        {"ping", "ok", "answered (HTTP 200)"},
        {"VANTELO_MCP_LAUNCH_TIMEOUT", "ok", "waits 90 s for it to answer (the default)"}}},
      {"localhost", {{"VANTELO_MCP_ENDPOINT", "http://localhost:PORT/mcp"}}, App::Answers, 0,
       {{"ping", "ok", "answered"}}},
      {"the application refuses the token", {}, App::Unauthorized, 1,
       {{"ping", "PROBLEM", "refused with HTTP 401: Vantelo VIP does not accept this token"}}},
      {"the application fails", {}, App::ServerError, 1, {{"ping", "PROBLEM", "HTTP 500"}}},
      {"something else answers", {}, App::AnswersSomethingElse, 1,
       {{"ping", "PROBLEM", "HTTP 200, but no JSON-RPC response to the ping came back"}}},
      {"the application closes without an answer", {}, App::ClosesWithoutAnswer, 1,
       {{"endpoint", "ok", "accepts connections"}, {"ping", "PROBLEM", "no answer: The app closed the connection"}}},
      {"nothing listens", {}, App::NothingListens, 1,
       {{"endpoint", "PROBLEM", "refused the connection: nothing listens there"},
        {"ping", "note", "not sent: no connection"}}},
      {"nothing accepts", {}, App::NeverAccepts, 1,
       {{"endpoint", "PROBLEM", "did not accept the connection within 1500 ms"}}},

      {"endpoint unset", {{"VANTELO_MCP_ENDPOINT", std::nullopt}}, App::Answers, 1,
       {{"VANTELO_MCP_ENDPOINT", "PROBLEM", "unset: set it to the endpoint shown in Vantelo VIP's MCP settings"},
        {"endpoint", "note", "not tried"},
        {"ping", "note", "not sent"}}},
      {"https", {{"VANTELO_MCP_ENDPOINT", "https://127.0.0.1:PORT/mcp"}}, App::Answers, 1,
       {{"VANTELO_MCP_ENDPOINT", "PROBLEM", "malformed: it uses https://"}}},
      {"no path", {{"VANTELO_MCP_ENDPOINT", "http://127.0.0.1:PORT"}}, App::Answers, 1,
       {{"VANTELO_MCP_ENDPOINT", "PROBLEM", "it has no path: it must end in \"/mcp\""}}},
      {"trailing slash", {{"VANTELO_MCP_ENDPOINT", "http://127.0.0.1:PORT/mcp/"}}, App::Answers, 1,
       {{"VANTELO_MCP_ENDPOINT", "PROBLEM", "it has a \"/\" after \"/mcp\"; remove it"}}},
      {"trailing space", {{"VANTELO_MCP_ENDPOINT", "http://127.0.0.1:PORT/mcp "}}, App::Answers, 1,
       {{"VANTELO_MCP_ENDPOINT", "PROBLEM", "it has white space at its end; remove it"}}},
      {"no port", {{"VANTELO_MCP_ENDPOINT", "http://127.0.0.1/mcp"}}, App::Answers, 1,
       {{"VANTELO_MCP_ENDPOINT", "PROBLEM", "it has no port"}}},
      {"another host", {{"VANTELO_MCP_ENDPOINT", "http://127.0.0.2:PORT/mcp"}}, App::Answers, 1,
       {{"VANTELO_MCP_ENDPOINT", "PROBLEM", "the host must be 127.0.0.1 or localhost, found \"127.0.0.2\""}}},
      {"port out of range", {{"VANTELO_MCP_ENDPOINT", "http://127.0.0.1:70000/mcp"}}, App::Answers, 1,
       {{"VANTELO_MCP_ENDPOINT", "PROBLEM", "the port 70000 is above 65535"}}},

      {"token unset", {{"VANTELO_MCP_AUTHORIZATION", std::nullopt}}, App::Answers, 1,
       {{"VANTELO_MCP_AUTHORIZATION", "PROBLEM", "unset: set it to \"Bearer \" and the token"},
        {"endpoint", "ok", "accepts connections"},
        {"ping", "note", "not sent: VANTELO_MCP_AUTHORIZATION is not usable"}}},
      {"lower-case bearer", {{"VANTELO_MCP_AUTHORIZATION", "bearer " + kDigits}}, App::Answers, 1,
       {{"VANTELO_MCP_AUTHORIZATION", "PROBLEM",
         "malformed (71 characters): the word must be \"Bearer\" with a capital B, found \"bearer\""}}},
      {"token with a trailing space", {{"VANTELO_MCP_AUTHORIZATION", kToken + " "}}, App::Answers, 1,
       {{"VANTELO_MCP_AUTHORIZATION", "PROBLEM", "malformed (72 characters): it has white space at its end"}}},
      {"63 digits", {{"VANTELO_MCP_AUTHORIZATION", kToken.substr(0, kToken.size() - 1)}}, App::Answers, 1,
       {{"VANTELO_MCP_AUTHORIZATION", "PROBLEM", "it has 63 characters after \"Bearer \""}}},
      {"a letter beyond f", {{"VANTELO_MCP_AUTHORIZATION", kToken.substr(0, kToken.size() - 1) + "g"}}, App::Answers,
       1, {{"VANTELO_MCP_AUTHORIZATION", "PROBLEM", "character 64 after \"Bearer \" is not a hexadecimal digit"}}},
      {"two spaces", {{"VANTELO_MCP_AUTHORIZATION", "Bearer  " + kDigits}}, App::Answers, 1,
       {{"VANTELO_MCP_AUTHORIZATION", "PROBLEM", "exactly one space after \"Bearer\", found 2 spaces"}}},
      {"the bare token", {{"VANTELO_MCP_AUTHORIZATION", kDigits}}, App::Answers, 1,
       {{"VANTELO_MCP_AUTHORIZATION", "PROBLEM", "\"Bearer \" is missing in front of the token"}}},

      {"launch timeout malformed", {{"VANTELO_MCP_LAUNCH_TIMEOUT", "abc"}}, App::Answers, 1,
       {{"VANTELO_MCP_LAUNCH_TIMEOUT", "PROBLEM", "\"abc\" is not a whole number of seconds"},
        {"ping", "ok", "answered"}}},
      {"launch timeout set", {{"VANTELO_MCP_LAUNCH_TIMEOUT", "+30"}}, App::Answers, 0,
       {{"VANTELO_MCP_LAUNCH_TIMEOUT", "ok", "well formed: after starting the application the bridge waits 30 s"}}},
      {"profile directory by default",
       {{"VANTELO_MCP_PROFILE_DIR", std::nullopt}, {"HOME", "/nonexistent-home"}}, App::Answers, 0,
       {{"VANTELO_MCP_PROFILE_DIR", "ok",
         "unset: the default, /nonexistent-home/Library/Application Support/Vantelo VIP"},
        {"profile directory", "note", "does not exist yet"}}},

      {"C means English whatever LANGUAGE says", {{"LANGUAGE", "ja"}}, App::Answers, 0,
       {{"language", "ok", "en, from LANG=\"C\" (C and POSIX mean English)"}}},
      {"LANGUAGE without a locale", {{"LANG", std::nullopt}, {"LANGUAGE", "ja_JP:en"}}, App::Answers, 0,
       {{"language", "ok", "ja, from LANGUAGE=\"ja_JP:en\""}}},
      {"a language without messages", {{"LANG", "pt_BR.UTF-8"}}, App::Answers, 0,
       {{"language", "note", "\"pt\" has no messages of its own, so they are in English (from LANG=\"pt_BR.UTF-8\")"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desc);
    const AppStandIn app(c.app);
    // The same port goes into the base environment and into any "PORT" of the changes.
    const Report report = run_check(changed(environment_for(app.port()), c.changes, app.port()));
    EXPECT_EQ(report.status, c.status) << report.output;
    // The report goes only to standard output.
    EXPECT_EQ(report.errors, "");
    expect_lines(report, c.expected);
  }
}

TEST_F(CheckTest, TheReportEndsWithItsOutcomeAndShowsControlCharactersAsEscapes) {
  const AppStandIn app(App::Answers);
  // The well-formed run must end with the passing outcome line.
  Report report = run_check(environment_for(app.port()));
  EXPECT_TRUE(report.output.ends_with(
      "\nresult: passed: the settings are well formed and the application answered\n"))
      << report.output;

  // An escape byte and "[2J" inside the path: the expected text shows them as the four characters
  // "\x1b" followed by "[2J", not as the raw control sequence.
  report = run_check(changed(environment_for(app.port()),
                             {{"VANTELO_MCP_ENDPOINT", "http://127.0.0.1:PORT/m\x1b[2Jcp"}}, app.port()));
  // One PROBLEM line gives the singular "1 problem".
  EXPECT_TRUE(report.output.ends_with("\nresult: failed: 1 problem, marked [PROBLEM] above\n")) << report.output;
  expect_lines(report, {{"VANTELO_MCP_ENDPOINT", "PROBLEM", "the path must be \"/mcp\", found \"/m\\x1b[2Jcp\""}});
}

TEST_F(CheckTest, SendsOnePingThroughTheRealExchangeAndWritesNothing) {
  const AppStandIn app(App::Answers);
  const Report report = run_check(environment_for(app.port()));
  ASSERT_EQ(report.status, 0) << report.output;
  // The first connection only tests the port; the second carries the ping.
  const auto request = app.server()->wait_for_request(1);
  ASSERT_TRUE(request);
  // The full token travels in the request header, although the report must never show it.
  EXPECT_NE(request->find("\r\nAuthorization: " + kToken + "\r\n"), std::string::npos);
  EXPECT_EQ(request_body(*request), R"({"jsonrpc":"2.0","id":"bridge-probe-0","method":"ping"})");
  // Exactly two connections: one port test and one ping, with no retry.
  EXPECT_EQ(app.server()->connection_count(), 2u);
  // No cache file, no temporary file: the profile directory stays empty.
  EXPECT_TRUE(fs::is_empty(profile_.path()));
}

TEST_F(CheckTest, CacheFileAbsentValidOrUnusable) {
  // The same file name the end-to-end fixture uses for the cache.
  const std::string cache = profile_.file("mcp-bridge-cache.json");
  struct Case {
    const char* desc;
    std::optional<std::string> content;  // nothing: no file
    Expected expected;
    // When true, the case puts a directory where the file belongs, and no file is written.
    bool directory = false;  // a directory stands where the file belongs
  };
  // "stored " is only a prefix of the valid case's text, so whatever follows it is not checked.
  const Case cases[] = {
      {"absent", std::nullopt, {"cache file", "note", "absent: until Vantelo VIP has listed its tools once"}},
      {"tools and initialize",
       R"({"tools":{"tools":[{"name":"a"},{"name":"b"},{"name":"c"}]},"initialize":{"protocolVersion":"x"}})",
       {"cache file", "ok", "is valid: 3 tools and the initialize answer, stored "}},
      {"initialize only", R"({"initialize":{}})", {"cache file", "note", "is valid but holds no tool list yet"}},
      {"not JSON", "{\"tools\":", {"cache file", "warning", "does not hold a JSON object; the bridge replaces it"}},
      {"not UTF-8", "{\"a\":\"\xff\"}", {"cache file", "warning", "is not UTF-8 text"}},
      {"a directory", std::nullopt, {"cache file", "warning", "is unreadable: it is not a regular file"}, true},
  };
  const AppStandIn app(App::Answers);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desc);
    // Clears what the previous case left, whether a file or the directory.
    fs::remove_all(cache);
    if (c.directory) fs::create_directory(cache);
    if (c.content) harness::write_file(cache, *c.content);
    const Report report = run_check(environment_for(app.port()));
    // Every case, warnings included, must exit with 0.
    EXPECT_EQ(report.status, 0) << "the cache never fails the check\n" << report.output;
    expect_lines(report, {c.expected});
  }
}

TEST_F(CheckTest, ApplicationRunningByItsSingletonLock) {
  struct Case {
    const char* desc;
    std::optional<std::string> target;
    Expected expected;
  };
  // This test's own process stands for a running application (the bridge
  // runs outside any bundle, so a live process id is enough).
  const std::string own_pid = std::to_string(::getpid());
  // The order matters: the last case leaves the lock naming a live process for the run after the
  // loop.
  const Case cases[] = {
      {"no lock", std::nullopt, {"application", "note", "not running (no \"SingletonLock\" in the profile directory)"}},
      {"no process id", "host-", {"application", "note", "not running (\"SingletonLock\" names no process id)"}},
      {"a live process", "host-" + own_pid, {"application", "ok", "running (pid " + own_pid + ", from \"SingletonLock\")"}},
  };
  // Nothing listens, so the application line can only come from the lock.
  const AppStandIn app(App::NothingListens);
  const std::string lock = profile_.file("SingletonLock");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desc);
    ::unlink(lock.c_str());
    if (c.target) {
      // A symbolic link's target is stored as given and need not name an existing file.
      ASSERT_EQ(::symlink(c.target->c_str(), lock.c_str()), 0);
    }
    const Report report = run_check(environment_for(app.port()));
    expect_lines(report, {c.expected});
  }
  // Running (the last case), yet refusing connections: the port or the MCP
  // switch is wrong.
  const Report report = run_check(environment_for(app.port()));
  expect_lines(report, {{"endpoint", "PROBLEM", "refused the connection although Vantelo VIP runs"}});
}

// A copy of the bridge inside a bundle folder.
class BundleCheckTest : public CheckTest {
 protected:
  // Lays out NAME/Contents/MacOS/mcp-bridge with an optional Info.plist; without it the folder has
  // the shape of a bundle but no property list.
  std::string make_bundle(const std::string& name, std::optional<std::string> plist) {
    const std::string bundle = dir_.file(name);
    fs::create_directories(bundle + "/Contents/MacOS");
    if (plist) harness::write_file(bundle + "/Contents/Info.plist", *plist);
    // copy_file fails when the target already exists, so each bundle name can be made only once
    // per test.
    fs::copy_file(MCP_BRIDGE_BINARY, bundle + "/Contents/MacOS/mcp-bridge");
    return bundle;
  }

  // A separate directory, so bundles do not land in the profile directory that the bridge
  // inspects.
  harness::TempDir dir_;
};

TEST_F(BundleCheckTest, TheBundleAndTheExecutableItNamesOrWhyThereIsNone) {
  // The executable name holds a space, and the expected path keeps it as written.
  const std::string plist = "<plist><dict><key>CFBundleExecutable</key><string>Fake App</string></dict></plist>";
  const std::string named = make_bundle("Named.app", plist);
  const std::string unnamed = make_bundle("Unnamed.app", "<plist><dict></dict></plist>");
  const std::string bare = make_bundle("Bare.app", std::nullopt);
  const std::string app_path = named + "/Contents/MacOS/Fake App";
  const AppStandIn app(App::Answers);

  // The copy's own path decides which bundle the report finds.
  Report report = run_check(environment_for(app.port()), named + "/Contents/MacOS/mcp-bridge");
  // A missing application executable yields only a warning.
  EXPECT_EQ(report.status, 0) << "a missing application executable does not fail the check\n" << report.output;
  expect_lines(report, {{"bridge", "ok", named + "/Contents/MacOS/mcp-bridge"},
                        {"application bundle", "ok", named},
                        {"application executable", "warning", app_path + " (named by CFBundleExecutable) is missing"}});

  harness::write_file(app_path, "#!/bin/sh\n");
  // The file now exists and its owner may run it, which changes the line from warning to ok.
  fs::permissions(app_path, fs::perms::owner_all);
  report = run_check(environment_for(app.port()), named + "/Contents/MacOS/mcp-bridge");
  expect_lines(report, {{"application executable", "ok", app_path + " (named by CFBundleExecutable) exists"}});

  report = run_check(environment_for(app.port()), unnamed + "/Contents/MacOS/mcp-bridge");
  expect_lines(report, {{"application executable", "warning", "names no CFBundleExecutable"}});

  // A folder without Contents/Info.plist is not taken as a bundle, and the status still stays 0.
  report = run_check(environment_for(app.port()), bare + "/Contents/MacOS/mcp-bridge");
  EXPECT_EQ(report.status, 0) << report.output;
  expect_lines(report, {{"application bundle", "warning",
                         "none: \"" + bare + "\" has no Contents/Info.plist, so it is not an application bundle; "
                         "the bridge cannot start Vantelo VIP when it is not running"}});

  // The default binary does not lie inside any NAME.app/Contents/MacOS/ folder.
  report = run_check(environment_for(app.port()));
  expect_lines(report, {{"application bundle", "warning",
                         "none: it is not inside an application bundle (NAME.app/Contents/MacOS/)"}});
}

}  // namespace
}  // namespace bridge::testing
