// vantelo-standin: a stand-in for the Vantelo VIP desktop application, as the
// bridge sees it. It serves MCP on 127.0.0.1 (POST /mcp, one request per
// connection, a thread per connection), checks the Bearer token, keeps the
// "SingletonLock" link in the profile directory while it runs and offers a
// few picture-editing tools, so that the bridge can be run, shown and tested
// without the real application. The bridge starts it from the demo bundle
// exactly as it would start the application; it can also be started by hand.
//
// Environment (the first three are the bridge's own). Variables missing from
// the environment are taken from "Contents/Resources/standin.env" (NAME=value
// lines) when the stand-in runs from a bundle: macOS's "open" passes no
// environment on.
//   VANTELO_MCP_ENDPOINT           http://127.0.0.1:PORT/mcp: the port to serve
//   VANTELO_MCP_AUTHORIZATION      "Bearer " + 64 hex digits: the token to demand
//   VANTELO_MCP_PROFILE_DIR        where "SingletonLock" goes (default
//                                  $HOME/Library/Application Support/Vantelo VIP)
//   VANTELO_STANDIN_PAGE_SIZE      tools per "tools/list" page (default: all)
//   VANTELO_STANDIN_EXTRA_TOOL     1 adds the tool "flip_canvas"; so does a file
//                                  named "standin-extra-tool" in the profile dir
//   VANTELO_STANDIN_START_DELAY_MS wait before listening (default 0)
//   VANTELO_STANDIN_FILTER_MS      how long "apply_filter" works (default 2000;
//                                  one progress notification per ~200 ms)
//   VANTELO_STANDIN_REPLY          auto | json | array | stream: the reply body
//                                  (auto: event stream for "apply_filter",
//                                  array for batches, JSON otherwise)
//   VANTELO_STANDIN_FRAMING        auto | length | chunked | close: the body
//                                  framing (auto: chunked for streams, length
//                                  otherwise)
//   VANTELO_STANDIN_LOG            a file to append one line per event to
//
// Prints "vantelo-standin listening on 127.0.0.1:PORT" once it listens.
// Stops on SIGTERM, SIGINT or SIGHUP, removing its "SingletonLock" link.
// Exit status: 0 after a stop signal, 1 when it cannot run (another instance,
// port taken), 2 for a bad environment.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "app/activity_log.h"
#include "app/mcp_service.h"
#include "app/server.h"
#include "app/settings.h"
#include "app/singleton_lock.h"
#include "base/detached_thread.h"
#include "platform/sigpipe.h"

namespace {

using namespace bridge::standin;

sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

int main() {
  const SettingsResult loaded = load_settings_from_process();
  if (!loaded.settings) {
    std::fprintf(stderr, "vantelo-standin: %s\n", loaded.error.c_str());
    return 2;
  }
  const StandinSettings& settings = *loaded.settings;
  bridge::ignore_sigpipe();
  // The stop signals are taken by sigwait on the main thread alone; every
  // thread started from here on inherits the blocked mask.
  const sigset_t signals = stop_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  SingletonLock::Result lock = SingletonLock::acquire(settings.profile_dir);
  if (!lock.lock) {
    std::fprintf(stderr, "vantelo-standin: %s\n", lock.error.c_str());
    return 1;
  }
  const ActivityLog log(settings.log_path);
  McpService service(settings, log);
  log.write("started" + std::string(settings.extra_tool ? " with the extra tool" : ""));

  std::atomic<bool> failed{false};
  bridge::spawn_detached([&] {
    std::this_thread::sleep_for(settings.start_delay);
    ListenResult listener = open_listener(settings.port);
    if (!listener.socket) {
      std::fprintf(stderr, "vantelo-standin: %s\n", listener.error.c_str());
      log.write(listener.error);
      failed = true;
      ::kill(::getpid(), SIGTERM);
      return;
    }
    const std::string ready = "listening on 127.0.0.1:" + std::to_string(settings.port);
    log.write(ready);
    // For whoever started it by hand or waits for it (the bridge gives it
    // /dev/null).
    std::printf("vantelo-standin %s\n", ready.c_str());
    std::fflush(stdout);
    accept_forever(listener.socket.get(), service, settings, log);
  });

  int received = 0;
  while (sigwait(&signals, &received) != 0) {
  }
  log.write(failed ? "stopped" : "stopped by signal " + std::to_string(received));
  lock.lock.reset();  // removes the link
  // Connection threads may still run: end the process without unwinding.
  std::fflush(stderr);
  ::_exit(failed ? 1 : 0);
}
