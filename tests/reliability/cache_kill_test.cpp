// The tools cache file under SIGKILL: a child process stores tool lists in a
// loop and is killed at a random moment, hundreds of times. After every kill
// the cache file must be one of the complete files a store writes, never a
// partial or invalid one, and never readable by others; and the temporary
// files the killed stores left are cleared away by a later store.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cache/tools_cache.h"
#include "core/state.h"
#include "json/writer.h"
#include "harness/temp_dir.h"

namespace bridge {
namespace {

using Clock = std::chrono::steady_clock;

// A tool list of `count` tools, each with a description of `size` bytes.
JsonValue tool_list(int count, std::size_t size, char fill) {
  JsonValue::Array tools;
  for (int i = 0; i < count; ++i) {
    tools.push_back(make_object({{"name", make_string("tool-" + std::to_string(i))},
                                 {"description", make_string(std::string(size, fill))}}));
  }
  return make_object({{"tools", JsonValue::array(std::move(tools))}});
}

BridgeConfig config_for(const std::string& profile) {
  BridgeConfig config;
  config.profile_dir = profile;
  return config;
}

// Says it has started (one byte on `started`), then stores the lists in
// turn, each different from the one before, until killed.
[[noreturn]] void store_forever(const std::string& profile, const std::vector<JsonValue>& lists, int started) {
  BridgeState state(config_for(profile), -1);
  if (::write(started, "s", 1) != 1) ::_exit(1);
  for (std::size_t i = 1;; ++i) write_cache_entry(state.cache, "tools", lists[i % lists.size()]);
}

TEST(CacheUnderKillTest, StoreKilledAtRandomMomentsLeavesACompleteFile) {
  harness::TempDir profile;
  const std::vector<JsonValue> lists = {tool_list(3, 100, 'a'), tool_list(10, 500, 'b'), tool_list(40, 500, 'c')};
  std::set<std::string> complete_files;
  for (const JsonValue& list : lists) complete_files.insert(to_json(make_object({{"tools", deep_copy(list)}})));
  const std::string cache = profile.file(kCacheFileName);

  // How long one round of stores takes here, to spread the kills over whole
  // rounds (sanitizer builds are many times slower).
  BridgeState state(config_for(profile.path()), -1);
  write_cache_entry(state.cache, "tools", lists[0]);
  const auto timing = Clock::now();
  for (std::size_t i = 1; i <= lists.size(); ++i) write_cache_entry(state.cache, "tools", lists[i % lists.size()]);
  const long round_micros = static_cast<long>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - timing).count());

  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> delay(0, 2 * std::max<long>(round_micros, 500));
  constexpr int kKills = 300;
  int interrupted_writes = 0;
  std::set<std::string> seen;
  for (int kill = 0; kill < kKills; ++kill) {
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) store_forever(profile.path(), lists, started[1]);
    ::close(started[1]);
    char byte = 0;
    const bool child_started = ::read(started[0], &byte, 1) == 1;
    ::close(started[0]);
    ASSERT_TRUE(child_started);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    const std::string content = harness::read_file(cache);
    ASSERT_EQ(complete_files.count(content), 1u) << "after kill " << kill << " the cache file holds "
                                                 << content.size() << " bytes: " << content.substr(0, 80);
    seen.insert(content);
    struct stat info {};
    ASSERT_EQ(::stat(cache.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A kill in the middle of a store leaves its temporary file behind, for
    // a later store to clear away.
    const std::string temporary = profile.file("mcp-bridge-cache." + std::to_string(child) + ".tmp");
    if (::access(temporary.c_str(), F_OK) == 0) ++interrupted_writes;
  }
  std::printf("[figures] %d kills (seed %u, one round of %zu stores %ld us): %d inside a store's write, "
              "%zu different complete files seen\n",
              kKills, seed, lists.size(), round_micros, interrupted_writes, seen.size());

  // One more store, and no temporary file of the killed stores is left.
  write_cache_entry(state.cache, "tools", tool_list(1, 1, 'd'));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(profile.path())) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{kCacheFileName});
}

}  // namespace
}  // namespace bridge
