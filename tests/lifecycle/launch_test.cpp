// Launching and probing against a scripted application: one launch however
// many requests wait, probe ids from the shared counter, the launch window,
// and cancellation while waiting.
#include "lifecycle/launch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/sinks.h"
#include "i18n/messages.h"
#include "support/loopback_ports.h"
#include "support/process_stats.h"
#include "support/scripted_server.h"
#include "harness/temp_dir.h"

namespace bridge {
namespace {

namespace fs = std::filesystem;
using testing::ClosedPort;
using testing::ScriptedServer;

// A bundle whose executable only reports that it was started, by writing a
// line into a FIFO the test reads.
class FakeBundle {
 public:
  FakeBundle() : path_(dir_.file("Test.app")) {
    fs::create_directories(path_ + "/Contents/MacOS");
    harness::write_file(path_ + "/Contents/Info.plist",
                        "<plist><dict><key>CFBundleExecutable</key>\n<string>start-app</string></dict></plist>");
    const std::string fifo = dir_.file("launched");
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    launches_.reset(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    const std::string script = path_ + "/Contents/MacOS/start-app";
    harness::write_file(script, "#!/bin/sh\necho started > '" + fifo + "'\n");
    ::chmod(script.c_str(), 0755);
  }
  const std::string& path() const { return path_; }

  // Waits until the application has been started at least once.
  bool wait_for_start() {
    pollfd waiting{launches_.get(), POLLIN, 0};
    return ::poll(&waiting, 1, 30000) == 1 && (waiting.revents & POLLIN);
  }
  // How many starts were reported so far.
  int starts() {
    char buffer[4096];
    for (ssize_t n; (n = ::read(launches_.get(), buffer, sizeof buffer)) > 0;) {
      reported_.append(buffer, static_cast<std::size_t>(n));
    }
    return static_cast<int>(std::count(reported_.begin(), reported_.end(), '\n'));
  }

 private:
  harness::TempDir dir_;
  std::string path_;
  UniqueFd launches_;
  std::string reported_;
};

BridgeConfig config_for(std::uint16_t port, std::uint64_t launch_timeout, std::optional<std::string> bundle,
                        const std::string& profile) {
  BridgeConfig config = testing::config_for_port(port);
  config.launch_timeout = std::chrono::duration<std::uint64_t>(launch_timeout);
  config.app_bundle = std::move(bundle);
  config.profile_dir = profile;
  return config;
}

std::string body_of(const std::string& request) { return testing::request_body(request); }

ScriptedServer::Responder answer_everything() {
  return [](const std::string&) { return testing::json_reply(R"({"jsonrpc":"2.0","id":1,"result":{}})"); };
}

// Waits (bounded) until `done` holds; for states that no event announces.
template <typename Predicate>
bool eventually(Predicate done) {
  for (int attempt = 0; attempt < 10000; ++attempt) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// No child of this process is left as a zombie, once the reaper has run (on
// a thread of its own). Nothing to check where the system does not list a
// process's children.
bool no_zombie_children() {
  return eventually([] {
    const auto children = testing::children_of(::getpid());
    if (!children) return true;
    return std::none_of(children->begin(), children->end(),
                        [](const testing::ChildProcess& child) { return child.state == 'Z'; });
  });
}

TEST(LaunchTest, TenWaitingRequestsShareOneLaunchAndRetryTheirOwnForward) {
  harness::TempDir profile;
  FakeBundle bundle;
  auto down = std::make_unique<ClosedPort>();
  const std::uint16_t port = down->port();
  BridgeState state(config_for(port, 60, bundle.path(), profile.path()), -1);

  constexpr int kRequests = 10;
  std::vector<ForwardOutcome::Kind> outcomes(kRequests, ForwardOutcome::Kind::NotRunning);
  std::vector<std::thread> requests;
  for (int i = 0; i < kRequests; ++i) {
    requests.emplace_back([&, i] {
      CollectingSink sink;
      const std::string body = "{\"id\":" + std::to_string(i) + "}";
      outcomes[i] = launch_and_forward(state, body, make_number(i), std::make_shared<CancelHandle>(), sink).kind();
    });
  }
  ASSERT_TRUE(bundle.wait_for_start());
  // Bring the application up only once every request has joined the attempt
  // (the slot and the launcher hold one reference each, every waiter one).
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(state.state_lock);
    return state.launch_in_progress && state.launch_in_progress.use_count() == kRequests + 1;
  }));
  down.reset();
  ScriptedServer app(answer_everything(), port);
  for (auto& request : requests) request.join();

  for (const auto outcome : outcomes) EXPECT_EQ(outcome, ForwardOutcome::Kind::Answered);
  EXPECT_EQ(bundle.starts(), 1);
  // One answered probe (the ones before found nothing listening), then one
  // retry per request, each with its own body.
  std::multiset<std::string> bodies;
  for (std::size_t i = 0; i < app.connection_count(); ++i) bodies.insert(body_of(*app.wait_for_request(i)));
  EXPECT_EQ(app.connection_count(), kRequests + 1u);
  for (int i = 0; i < kRequests; ++i) EXPECT_EQ(bodies.count("{\"id\":" + std::to_string(i) + "}"), 1u);
  const std::uint64_t probes = state.internal_id_counter.load();
  EXPECT_EQ(bodies.count(probe_message(probes - 1)), 1u);
  EXPECT_TRUE(no_zombie_children());
}

TEST(LaunchTest, ListeningApplicationIsProbedFromIdZeroAndNotStarted) {
  harness::TempDir profile;
  ScriptedServer app(answer_everything());
  BridgeState state(config_for(app.port(), 60, std::nullopt, profile.path()), -1);
  CollectingSink sink;
  const auto outcome = launch_and_forward(state, "{\"id\":1}", make_number(1), std::make_shared<CancelHandle>(), sink);
  EXPECT_EQ(outcome.kind(), ForwardOutcome::Kind::Answered);
  EXPECT_EQ(body_of(*app.wait_for_request(0)), R"({"jsonrpc":"2.0","id":"bridge-probe-0","method":"ping"})");
  EXPECT_EQ(body_of(*app.wait_for_request(1)), "{\"id\":1}");
  EXPECT_EQ(sink.messages.size(), 1u);
}

TEST(LaunchTest, ZeroLaunchTimeoutSendsNoProbe) {
  harness::TempDir profile;
  ScriptedServer app(answer_everything());
  BridgeState state(config_for(app.port(), 0, std::nullopt, profile.path()), -1);
  DiscardingSink sink;
  const auto outcome = launch_and_forward(state, "{}", make_number(1), std::make_shared<CancelHandle>(), sink);
  ASSERT_EQ(outcome.kind(), ForwardOutcome::Kind::Failed);
  EXPECT_EQ(outcome.error(), ExchangeError::failed(localized_message("not_responding", "Vantelo VIP")));
  EXPECT_EQ(app.connection_count(), 0u);
}

TEST(LaunchTest, NothingAnswersWithinTheWindow) {
  harness::TempDir profile;
  ClosedPort down;
  BridgeState state(config_for(down.port(), 1, std::nullopt, profile.path()), -1);
  DiscardingSink sink;
  const auto outcome = launch_and_forward(state, "{}", make_number(1), std::make_shared<CancelHandle>(), sink);
  ASSERT_EQ(outcome.kind(), ForwardOutcome::Kind::Failed);
  EXPECT_EQ(outcome.error().text, localized_message("not_responding", "Vantelo VIP"));
  EXPECT_GE(state.internal_id_counter.load(), 2u) << "probes every 300 ms for a second";
}

TEST(LaunchTest, RequestCancelledWhileWaitingSendsNoRetry) {
  harness::TempDir profile;
  ScriptedServer app(answer_everything());
  BridgeState state(config_for(app.port(), 60, std::nullopt, profile.path()), -1);
  auto handle = std::make_shared<CancelHandle>();
  handle->cancel();
  DiscardingSink sink;
  const auto outcome = launch_and_forward(state, "{}", make_number(1), handle, sink);
  ASSERT_EQ(outcome.kind(), ForwardOutcome::Kind::Failed);
  EXPECT_EQ(outcome.error().kind, ExchangeErrorKind::Cancelled);
  ASSERT_TRUE(app.wait_for_request(0));
  EXPECT_EQ(app.connection_count(), 1u) << "only the probe";
}

TEST(LaunchTest, HugeLaunchTimeoutWaitsInsteadOfOverflowing) {
  harness::TempDir profile;
  ScriptedServer app(answer_everything());
  BridgeState state(config_for(app.port(), UINT64_MAX, std::nullopt, profile.path()), -1);
  DiscardingSink sink;
  const auto outcome = launch_and_forward(state, "{}", make_number(1), std::make_shared<CancelHandle>(), sink);
  EXPECT_EQ(outcome.kind(), ForwardOutcome::Kind::Answered);
}

}  // namespace
}  // namespace bridge
