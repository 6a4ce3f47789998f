// The tools cache file is the user's alone: created 0600 whatever the umask,
// and a temporary file left under the store's name (open to everyone, say)
// is made private before any byte of the new content goes into it.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "cache/tools_cache.h"
#include "core/state.h"
#include "json/parser.h"
#include "support/temp_dir.h"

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
  TempDir profile;
  const Umask open_to_all(0);
  BridgeState state(cache_config(profile.file("sub/dir")), -1);
  write_cache_entry(state, "tools", parse_json(R"({"tools":[]})").value());
  struct stat info {};
  ASSERT_EQ(::stat(profile.file("sub/dir/mcp-bridge-cache.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(CachePrivacyTest, LeftoverTemporaryFileIsMadePrivateBeforeAnyByteIsWritten) {
  // A temporary file left open to everyone (by a crash of another program
  // that used the same process id, say). A FIFO stands in for it so that the
  // test can look at the file's mode the moment the first byte of the new
  // cache content arrives: the store blocks once the pipe is full.
  TempDir profile;
  const std::string temporary = temporary_cache_path(profile.path());
  ASSERT_EQ(::mkfifo(temporary.c_str(), 0600), 0);
  ASSERT_EQ(::chmod(temporary.c_str(), 0666), 0);
  UniqueFd reader(::open(temporary.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(reader);

  BridgeState state(cache_config(profile.path()), -1);
  const JsonValue large = make_object({{"tools", JsonValue::array({make_string(std::string(1 << 20, 'x'))})}});
  std::thread store([&] { write_cache_entry(state, "tools", large); });
  pollfd waiting{reader.get(), POLLIN, 0};
  ASSERT_EQ(::poll(&waiting, 1, 30000), 1);
  struct stat info {};
  ASSERT_EQ(::fstat(reader.get(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "content was written while others could read it";
  // Let the store finish.
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(reader.get(), block, sizeof block);
    if (n == 0) break;
    if (n < 0 && errno == EAGAIN) {
      ::poll(&waiting, 1, 30000);
      continue;
    }
    ASSERT_GT(n, 0);
  }
  store.join();
}

}  // namespace
}  // namespace bridge::testing
