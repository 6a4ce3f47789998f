#include "base/detached_thread.h"

#include <pthread.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <new>

namespace bridge {
namespace {

void* run_work(void* raw) {
  std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(raw));
  (*work)();
  return nullptr;
}

void out_of_memory() { die("mcp-bridge: out of memory"); }

}  // namespace

void die(const char* message) {
  const std::size_t length = std::strlen(message);
  // Best effort: there is nobody left to tell when standard error is gone.
  if (::write(STDERR_FILENO, message, length) >= 0) {
    [[maybe_unused]] const auto ignored = ::write(STDERR_FILENO, "\n", 1);
  }
  ::_exit(1);
}

int spawn_detached(std::function<void()> work) {
  auto boxed = std::make_unique<std::function<void()>>(std::move(work));
  pthread_attr_t attributes;
  if (const int error = pthread_attr_init(&attributes); error != 0) return error;
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  // Workers mostly wait on sockets; a modest stack keeps a thousand requests
  // in flight cheap. JSON nesting is capped at 256 levels, which fits easily
  // (sanitizer builds included).
  pthread_attr_setstacksize(&attributes, 1024 * 1024);
  pthread_t thread;
  const int result = pthread_create(&thread, &attributes, run_work, boxed.get());
  pthread_attr_destroy(&attributes);
  if (result != 0) return result;
  boxed.release();  // now owned by the thread
  return 0;
}

void install_out_of_memory_handler() { std::set_new_handler(out_of_memory); }

}  // namespace bridge
