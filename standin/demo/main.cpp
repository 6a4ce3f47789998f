// demo-client: the bridge's main job, shown end to end. It starts mcp-bridge
// from the demo bundle ("Vantelo VIP.app", with the stand-in application as
// the bundle's executable) the way an MCP client does, and talks to it while
// the application is first down, then started by the bridge, then stopped,
// then started again with one more tool. While the application runs, it also
// runs "mcp-bridge --check" twice, with the client's settings (which pass)
// and with a wrong token (which the application refuses), and shows both
// reports. Every message is shown, marked "→" (to the bridge) or "←" (from
// it), with a caption for each step, and each step checks what it should
// get. Exit status 0 when the story went as expected, 1 with a message on
// standard error otherwise, 130 when interrupted (the application it started
// is stopped all the same).
//
// Usage: demo-client [path/to/Vantelo VIP.app]
// Without a path it takes the bundle beside itself (the build folder) or the
// installed one (see bundle_location.h).
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "base/detached_thread.h"
#include "demo/bundle_location.h"
#include "demo/story.h"
#include "platform/executable_path.h"

#if !defined(DEMO_BUNDLE_NAME) || !defined(DEMO_INSTALLED_BUNDLE)
#error "DEMO_BUNDLE_NAME and DEMO_INSTALLED_BUNDLE must say where the demo bundle is"
#endif

namespace {

std::string default_bundle() {
  const std::string executable = bridge::current_executable_path().value_or("");
  const std::string directory = executable.substr(0, executable.rfind('/') + 1);
  return bridge::demo::find_demo_bundle(
      bridge::demo::bundle_candidates(directory.empty() ? "." : directory, DEMO_BUNDLE_NAME, DEMO_INSTALLED_BUNDLE));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string bundle = argc > 1 ? argv[1] : default_bundle();
  // The stop signals go to one thread, which cleans up and ends the process;
  // the children get an empty signal mask back (BridgeSession).
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop_signals, signal);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  bridge::demo::Story story(bundle);
  bridge::spawn_detached([&story, stop_signals] {
    int received = 0;
    while (sigwait(&stop_signals, &received) != 0) {
    }
    story.interrupt();
    ::_exit(130);
  });
  return story.run() ? 0 : 1;
}
