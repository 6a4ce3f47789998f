// The tools cache file is the user's alone: created 0600 whatever the umask,
// and a temporary file left under the store's name (open to everyone, say)
// never gets any of the new content: the store creates a file of its own.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <string>

#include "cache/tools_cache.h"
#include "core/state.h"
#include "json/parser.h"
#include "json/writer.h"
#include "support/scripted_server.h"
#include "harness/temp_dir.h"

namespace bridge::testing {
namespace {

// The process umask set to `mask` for the life of the object.
class Umask {
 public:
  explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
  ~Umask() { ::umask(saved_); }

 private:
  mode_t saved_;
};

BridgeConfig cache_config(const std::string& profile) {
  BridgeConfig config;
  config.profile_dir = profile;
  return config;
}

std::string temporary_cache_path(const std::string& profile) {
  return profile + "/mcp-bridge-cache." + std::to_string(::getpid()) + ".tmp";
}

TEST(CachePrivacyTest, CacheFileIsPrivateWhateverTheUmask) {
  harness::TempDir profile;
  const Umask open_to_all(0);
  BridgeState state(cache_config(profile.file("sub/dir")), -1);
  write_cache_entry(state.cache, "tools", parse_json(R"({"tools":[]})").value());
  struct stat info {};
  ASSERT_EQ(::stat(profile.file("sub/dir/mcp-bridge-cache.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(CachePrivacyTest, LeftoverTemporaryFileOpenToOthersNeverGetsTheContent) {
  // A temporary file left open to everyone (by a crash of another program
  // that used the same process id, say), with someone holding it open. A
  // FIFO stands in for it: its reader would see every byte written through
  // the name. The store puts a private file of its own in its place.
  harness::TempDir profile;
  const std::string temporary = temporary_cache_path(profile.path());
  ASSERT_EQ(::mkfifo(temporary.c_str(), 0600), 0);
  ASSERT_EQ(::chmod(temporary.c_str(), 0666), 0);
  UniqueFd reader(::open(temporary.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(reader);

  BridgeState state(cache_config(profile.path()), -1);
  const JsonValue large = make_object({{"tools", JsonValue::array({make_string(std::string(1 << 20, 'x'))})}});
  auto store = std::async(std::launch::async, [&] { write_cache_entry(state.cache, "tools", large); });
  std::size_t leaked = 0;
  if (store.wait_for(kWaitLimit) != std::future_status::ready) {
    // Stuck writing into the FIFO: take everything, so that it can end.
    char block[65536];
    for (;;) {
      pollfd waiting{reader.get(), POLLIN, 0};
      ::poll(&waiting, 1, -1);
      const ssize_t n = ::read(reader.get(), block, sizeof block);
      if (n == 0) break;
      if (n > 0) leaked += static_cast<std::size_t>(n);
    }
  }
  store.wait();
  char byte = 0;
  const ssize_t n = ::read(reader.get(), &byte, 1);
  if (n > 0) leaked += static_cast<std::size_t>(n);
  EXPECT_EQ(leaked, 0u) << "content went into the leftover file";

  struct stat info {};
  ASSERT_EQ(::stat(profile.file("mcp-bridge-cache.json").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const auto stored = read_cache_entry(state.cache, "tools");
  ASSERT_TRUE(stored);
  EXPECT_EQ(to_json(*stored), to_json(large));
}

}  // namespace
}  // namespace bridge::testing
