// What the bridge must never do, whatever its settings, its bundle or the
// application send it:
//   - send the token anywhere but 127.0.0.1 at the configured port;
//   - let anyone but the user read the cache file or its temporary file
//     (cache_privacy_test.cpp);
//   - hand a name to a shell, or start a program outside its bundle;
//   - crash on a hostile reply (huge head lines, an endless event, deeply
//     nested JSON, invalid UTF-8 everywhere).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/bridge_fixture.h"
#include "json/parser.h"
#include "json/utf8.h"
#include "json/writer.h"
#include "platform/launcher.h"
#include "support/process_stats.h"

namespace bridge::testing {
namespace {

namespace fs = std::filesystem;

const std::string kNotConfigured =
    R"({"jsonrpc":"2.0","id":1,"error":{"code":-32001,"message":"MCP is not enabled or the access credentials are invalid"}})";

TEST_F(EndToEndTest, TheTokenGoesNowhereButTheConfiguredLoopbackPort) {
  ScriptedServer app(json_reply(R"({"jsonrpc":"2.0","id":1,"result":{}})"));
  const std::string port = std::to_string(app.port());
  struct Setting {
    std::string endpoint;
    std::string token;
  } refused[] = {
      {"http://127.0.0.2:" + port + "/mcp", kToken},
      {"http://0.0.0.0:" + port + "/mcp", kToken},
      {"http://[::1]:" + port + "/mcp", kToken},
      {"http://::1:" + port + "/mcp", kToken},
      {"http://example.com:" + port + "/mcp", kToken},
      {"http://LOCALHOST:" + port + "/mcp", kToken},
      {"http://localhost.example.com:" + port + "/mcp", kToken},
      {"http://user@127.0.0.1:" + port + "/mcp", kToken},
      {"http://127.0.0.1:" + port + "@example.com/mcp", kToken},
      {"http://127.0.0.1:" + port + "/x/mcp", kToken},
      {"http://127.0.0.1:0/mcp", kToken},
      {"http://127.0.0.1:" + port + " /mcp", kToken},
      {"https://127.0.0.1:" + port + "/mcp", kToken},
      // A token that would add a header line or a second request.
      {"http://127.0.0.1:" + port + "/mcp", kToken + "\r\nX-Injected: 1"},
      {"http://127.0.0.1:" + port + "/mcp", kToken.substr(0, 69) + "\r\n"},
  };
  for (const Setting& setting : refused) {
    SCOPED_TRACE(setting.endpoint + " / " + setting.token);
    auto environment = environment_for(app.port());
    environment["VANTELO_MCP_ENDPOINT"] = setting.endpoint;
    environment["VANTELO_MCP_AUTHORIZATION"] = setting.token;
    BridgeProcess bridge(environment);
    for (const char* method : {"tools/call", "ping"}) {
      ASSERT_TRUE(bridge.send(std::string(R"({"jsonrpc":"2.0","id":1,"method":")") + method + "\"}"));
      EXPECT_EQ(bridge.read_line(), kNotConfigured);
    }
    ASSERT_TRUE(bridge.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"));
    EXPECT_EQ(bridge.sync(), std::vector<std::string>{});
  }
  EXPECT_EQ(app.connection_count(), 0u) << "a refused setting reached the application";

  // The one accepted route, also when the setting names localhost: the
  // token goes to 127.0.0.1 at the port, in one header of one request.
  auto environment = environment_for(app.port());
  environment["VANTELO_MCP_ENDPOINT"] = "http://localhost:" + port + "/mcp";
  BridgeProcess bridge(environment);
  ASSERT_TRUE(bridge.send(R"({"jsonrpc":"2.0","id":1,"method":"ping"})"));
  EXPECT_EQ(bridge.read_line(), R"({"jsonrpc":"2.0","id":1,"result":{}})");
  const auto request = app.wait_for_request(0);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->substr(0, request->find("\r\n\r\n") + 4),
            "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                "\r\nConnection: close\r\nContent-Type: application/json\r\n"
                "Accept: application/json, text/event-stream\r\nAuthorization: " +
                kToken + "\r\nContent-Length: 41\r\n\r\n");
}

#ifndef __APPLE__
// A bundle whose Info.plist names `executable`, with programs planted both at
// that name inside Contents/MacOS and at the places a name could escape to.
// Every planted program waits on a gate, so a started one stays visible as a
// child of this process until the test releases it.
class PlantedBundle {
 public:
  PlantedBundle() : bundle_(dir_.file("Planted.app")) {
    fs::create_directories(bundle_ + "/Contents/MacOS/sub");
    const std::string gate = dir_.file("gate");
    EXPECT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    gate_.reset(::open(gate.c_str(), O_RDWR | O_CLOEXEC));  // held open: readers wait
    script_ = "#!/bin/sh\nread line < '" + gate + "'\n";
    for (const char* place : {"Contents/outside", "outside", "Contents/MacOS/sub/x"}) plant(bundle_ + "/" + place);
    plant(dir_.file("outside"));
  }
  ~PlantedBundle() { gate_.reset(); }

  const std::string& path() const { return bundle_; }
  void name_executable(const std::string& name) {
    harness::write_file(bundle_ + "/Contents/Info.plist",
               "<plist><dict><key>CFBundleExecutable</key><string>" + name + "</string></dict></plist>");
  }
  void plant(const std::string& path) {
    harness::write_file(path, script_);
    fs::permissions(path, fs::perms::owner_all);
  }
  // Lets every started program end: one line for each, kept in the pipe
  // (this end stays open) for a program that has not yet opened it.
  void release() {
    const std::string lines(16, '\n');
    EXPECT_EQ(::write(gate_.get(), lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  }

 private:
  harness::TempDir dir_;
  std::string bundle_;
  std::string script_;
  UniqueFd gate_;
};

TEST(LauncherSafetyTest, StartsExactlyTheNamedFileInsideTheBundleAndNoShell) {
  if (!children_of(::getpid())) GTEST_SKIP() << "the system does not list a process's children";
  PlantedBundle bundle;
  const std::string odd_name = "a;touch pwned $(id)`id`|x&y>z";
  bundle.plant(bundle.path() + "/Contents/MacOS/" + odd_name);

  // Names that must start nothing: a shell would run something for the
  // first two; the others point outside Contents/MacOS.
  for (const std::string name : {"b;touch pwned", "$(touch pwned)", "../outside", "../../outside",
                                 "../../../outside", "sub/x", "..", ".", "/bin/sh", "&#46;&#46;/outside"}) {
    SCOPED_TRACE(name);
    bundle.name_executable(name);
    start_application(bundle.path(), std::nullopt);
    // The spawn has happened (or not) by the time start_application returns.
    EXPECT_EQ(children_of(::getpid()).value().size(), 0u);
  }

  // Metacharacters in a name that exists: that very file is started, as the
  // program itself, with nothing in between.
  bundle.name_executable("a;touch pwned $(id)`id`|x&amp;y&gt;z");
  start_application(bundle.path(), std::nullopt);
  // The program stays, waiting on the gate; its command line shows once the
  // new program is set up.
  std::vector<ChildProcess> children;
  EXPECT_TRUE(eventually([&] {
    children = children_of(::getpid()).value();
    return children.size() != 1 || !children[0].argv.empty();
  }));
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].argv, (std::vector<std::string>{"/bin/sh", bundle.path() + "/Contents/MacOS/" + odd_name}));

  bundle.release();
  EXPECT_TRUE(eventually([] { return children_of(::getpid()).value().empty(); }))
      << "the started program was not reaped";
  EXPECT_FALSE(fs::exists("pwned"));
}
#endif

// Every line a client gets is one valid UTF-8 JSON text.
void expect_clean_line(const std::optional<std::string>& line) {
  ASSERT_TRUE(line);
  EXPECT_TRUE(is_valid_utf8(*line));
  EXPECT_TRUE(parse_json(*line).has_value()) << line->substr(0, 200);
}

TEST_F(EndToEndTest, HostileRepliesNeverCrashTheBridge) {
  constexpr std::size_t kHuge = 16 << 20;
  const std::string nested = std::string(100000, '[') + std::string(100000, ']');
  const std::string nested_error = R"({"jsonrpc":"2.0","error":)" + nested + "}";
  const std::string huge_header_reply = R"({"jsonrpc":"2.0","id":"huge-header","result":{}})";
  const std::string invalid = "\xff\xfe\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80";
  struct Hostile {
    const char* id;
    const char* method;
    Script script;
    const char* expected;  // a piece of the first line
    const char* then = nullptr;  // a piece of a second line, if the bridge adds one
  } cases[] = {
      {"huge-header", "ping",
       Script().send(response_head(200, {"X-Padding: " + std::string(kHuge, 'h'),
                                         "Content-Length: " + std::to_string(huge_header_reply.size())}) +
                     huge_header_reply),
       R"("result":{})"},
      {"huge-status-line", "ping", Script().send("HTTP/1.1 " + std::string(kHuge, '2') + " OK\r\n\r\n"),
       "Malformed response"},
      {"header-line-without-end", "ping", Script().send("HTTP/1.1 200 OK\r\nX: " + std::string(kHuge, 'x')),
       "The app closed the connection"},
      {"nested-json", "ping", json_reply(nested), "MCP connection failed (200)"},
      {"nested-json-error", "ping", json_reply(nested_error), "MCP connection failed (200)"},
      // Too deep to be JSON for the bridge: passed on, but no response.
      {"nested-event", "tools/list", event_stream_reply({nested_error}), nested.c_str(), "Malformed response"},
      {"invalid-utf8-everywhere", "tools/call",
       Script().send("HTTP/1.1 200 " + invalid + "\r\nX-" + invalid + ": " + invalid +
                     "\r\nContent-Type: text/event-stream" + invalid + "\r\nTransfer-Encoding: chunked\r\n\r\n" +
                     chunked("data: {\"jsonrpc\":\"2.0\",\"id\":\"invalid-utf8-everywhere\",\"result\":\"" + invalid +
                                 "\"}\n" + invalid + "\n\n",
                             7)),
       "\xEF\xBF\xBD"},
  };
  ScriptedServer app([&](const std::string& request_bytes) {
    const std::string body = request_body(request_bytes);
    for (const Hostile& c : cases) {
      if (body.find(std::string("\"") + c.id + "\"") != std::string::npos) return c.script;
    }
    return json_reply(R"({"jsonrpc":"2.0","id":"ok","result":{}})");
  });
  auto bridge = start_bridge(app.port());
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(bridge->send(std::string(R"({"jsonrpc":"2.0","id":")") + c.id + R"(","method":")" + c.method + "\"}"));
    const auto reply = bridge->read_line();
    ASSERT_TRUE(reply);
    EXPECT_TRUE(is_valid_utf8(*reply));
    EXPECT_NE(reply->find(c.expected), std::string::npos) << reply->substr(0, 200);
    if (c.then != nullptr) {
      const auto next = bridge->read_line();
      ASSERT_TRUE(next);
      EXPECT_NE(next->find(c.then), std::string::npos) << next->substr(0, 200);
    }
    ASSERT_TRUE(bridge->send(R"({"jsonrpc":"2.0","id":"ok","method":"ping"})"));
    expect_clean_line(bridge->read_line());
  }
  // From the client's side too: a line nested far too deep is refused.
  ASSERT_TRUE(bridge->send(nested));
  EXPECT_EQ(bridge->read_line(), kParseErrorReply);
}

TEST_F(EndToEndTest, EndlessEventNeitherStopsOtherRequestsNorOutlivesItsCancellation) {
  // One event whose data line never ends: tens of MiB arrive, the bridge
  // keeps them (nothing is complete yet), serves other requests meanwhile,
  // and drops it all when the request is cancelled.
  const std::string piece(1 << 20, 'e');
  Script endless;
  endless.send(response_head(200, {"Content-Type: text/event-stream"}) + "data: ");
  for (int i = 0; i < 24; ++i) endless.send(piece);
  endless.then_stay_silent();
  ScriptedServer app([&](const std::string& request_bytes) {
    if (request_body(request_bytes).find("\"endless\"") != std::string::npos) return endless;
    return json_reply(R"({"jsonrpc":"2.0","id":"ok","result":{}})");
  });
  auto bridge = start_bridge(app.port());
  ASSERT_TRUE(bridge->send(R"({"jsonrpc":"2.0","id":"endless","method":"tools/call"})"));
  ASSERT_TRUE(app.wait_for_request(0));
  if (resident_kib(bridge->pid())) {
    // The bridge really holds the event so far.
    EXPECT_TRUE(eventually([&] { return resident_kib(bridge->pid()).value_or(0) >= 24 * 1024; }));
    std::printf("[figures] bridge VmRSS while holding 24 MiB of one event: %zu KiB\n",
                resident_kib(bridge->pid()).value_or(0));
  }
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(bridge->send(R"({"jsonrpc":"2.0","id":"ok","method":"ping"})"));
    EXPECT_EQ(bridge->read_line(), R"({"jsonrpc":"2.0","id":"ok","result":{}})");
  }
  ASSERT_TRUE(bridge->send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"endless"}})"));
  EXPECT_TRUE(app.wait_for_client_close(0));
  EXPECT_EQ(bridge->sync(), std::vector<std::string>{});
}

}  // namespace
}  // namespace bridge::testing
