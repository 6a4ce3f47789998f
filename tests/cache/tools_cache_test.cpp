/*
 * Exercises ToolsCache through read_cache_entry, write_cache_entry and
 * remove_stale_temporary_files against a real file, mcp-bridge-cache.json, in a profile directory
 * that does not exist until the first store. Each store is checked to leave one compact JSON
 * object keyed by entry name, mode 0600 and no file under the per-process temporary name. The
 * tests also plant damaged contents, duplicate keys, leftover or linked temporary files, a
 * file-size limit and a directory under the cache name, and check that reads then give nullopt and
 * failed stores stay silent. The last two tests run stores on several threads, or beside a reader
 * thread, to check that no key is lost and no partial file is read.
 */
#include "cache/tools_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <future>
#include <filesystem>
#include <thread>
#include <vector>

#include "cache/temporary_files.h"
#include "json/parser.h"
#include "json/writer.h"
#include "base/unique_fd.h"
#include "support/scripted_server.h"
#include "harness/temp_dir.h"

namespace bridge {
namespace {

using harness::read_file;
using harness::TempDir;
using harness::write_file;

// A text that fails to parse is recorded as a test failure that shows the text, and a default
// JsonValue is returned so the test can go on.
JsonValue json(std::string_view text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? std::move(*value) : JsonValue();
}

// Entries come in readdir order, which callers sort when they have more than one. A directory that
// cannot be opened gives an empty list, so a comparison with an expected list fails instead of
// erroring.
std::vector<std::string> names_in(const std::string& directory) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(directory.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  return names;
}

// A bridge whose profile directory lies, not yet created, two levels below a
// temporary directory.
class ToolsCacheFile : public ::testing::Test {
 protected:
  // dir_ is declared before profile_, log_ and cache_, so it exists when the profile path is taken
  // from it and log_ exists when cache_ is built. cache_ gets a path whose two levels are still
  // missing, so the first store must create both.
  ToolsCacheFile() : profile_(dir_.file("Support/Vantelo VIP")), cache_(profile_, log_) {}

  std::string cache_file() const { return profile_ + "/mcp-bridge-cache.json"; }
  std::string temporary_file() const {
    // The temporary name the tests expect a store in this process to use: the process id between
    // the base name and ".tmp", as in mcp-bridge-cache.4242.tmp for process 4242.
    return profile_ + "/mcp-bridge-cache." + std::to_string(::getpid()) + ".tmp";
  }
  std::string content() const { return harness::read_file(cache_file()); }

  // On failure the zeroed stat is returned after the failure is recorded, so a following mode
  // check fails as well.
  struct stat file_status() const {
    struct stat info {};
    EXPECT_EQ(::stat(cache_file().c_str(), &info), 0);
    return info;
  }
  // The file's modification time in the file clock's ticks (nanoseconds
  // where the file system keeps them).
  auto modification_time() const { return std::filesystem::last_write_time(cache_file()).time_since_epoch().count(); }

  harness::TempDir dir_;
  std::string profile_;
  DiagnosticsLog log_{std::nullopt};
  ToolsCache cache_;
};

// The masks with 07777 keep the permission, set-id and sticky bits, so any bit beyond 0600 shows.
// A single name in the directory shows the temporary file was renamed away, not left beside the
// cache file.
TEST_F(ToolsCacheFile, FirstStoreCreatesDirectoriesAndAPrivateFile) {
  EXPECT_EQ(read_cache_entry(cache_, "tools"), std::nullopt);

  write_cache_entry(cache_, "tools", json(R"({"tools":[{"name":"crop","b":1,"a":2}]})"));
  // Members inside the stored value keep their given order ("b" before "a"), so values are written
  // as parsed and not sorted.
  EXPECT_EQ(content(), R"({"tools":{"tools":[{"name":"crop","b":1,"a":2}]}})");
  EXPECT_EQ(file_status().st_mode & 07777, 0600u);
  EXPECT_EQ(names_in(profile_), std::vector<std::string>{"mcp-bridge-cache.json"});

  const auto entry = read_cache_entry(cache_, "tools");
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(to_json(*entry), R"({"tools":[{"name":"crop","b":1,"a":2}]})");
  EXPECT_EQ(read_cache_entry(cache_, "initialize"), std::nullopt);
}

TEST_F(ToolsCacheFile, MembersKeepTheOrderOfTheirFirstStore) {
  write_cache_entry(cache_, "tools", json(R"({"tools":[]})"));
  write_cache_entry(cache_, "initialize", json(R"({"protocolVersion":"2025-06-18"})"));
  EXPECT_EQ(content(), R"({"tools":{"tools":[]},"initialize":{"protocolVersion":"2025-06-18"}})");

  // Rewriting "tools" changes its value where it stands; it does not move behind "initialize".
  write_cache_entry(cache_, "tools", json(R"({"tools":[{"name":"x"}]})"));
  EXPECT_EQ(content(), R"({"tools":{"tools":[{"name":"x"}]},"initialize":{"protocolVersion":"2025-06-18"}})");
}

// Members the cache did not write stay in place, and numbers keep their source spelling (1.0, 2E3,
// 1.50) instead of being reformatted. The spaces around the old document go, since the rewrite is
// compact.
TEST_F(ToolsCacheFile, OtherMembersAreKeptAndNumbersKeepTheirText) {
  ASSERT_EQ(::mkdir(dir_.file("Support").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(profile_.c_str(), 0755), 0);
  harness::write_file(cache_file(), R"( {"x-note": [1.0, 2E3], "initialize": {"v": 1}} )");

  write_cache_entry(cache_, "tools", json(R"({"tools":[],"n":1.50})"));
  EXPECT_EQ(content(), R"({"x-note":[1.0,2E3],"initialize":{"v":1},"tools":{"tools":[],"n":1.50}})");
}

// Two values count as equal when they differ only in member order, at any depth. An equal store
// must neither rename a new file into place nor write into the old one.
TEST_F(ToolsCacheFile, AnEqualValueLeavesTheFileUntouched) {
  write_cache_entry(cache_, "tools", json(R"({"tools":[{"name":"a","inputSchema":{"type":"object","x":1}}]})"));
  const std::string before = content();

  // Put the modification time far in the past, so that any rewrite shows.
  const timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, cache_file().c_str(), old_times, 0), 0);
  const struct stat old_status = file_status();
  const auto old_time = modification_time();

  // Same value, members in another order at both depths.
  write_cache_entry(cache_, "tools", json(R"({"tools":[{"inputSchema":{"x":1,"type":"object"},"name":"a"}]})"));
  const struct stat new_status = file_status();
  // An unchanged inode shows no new file was renamed over the old one; an unchanged modification
  // time shows the old one was not written in place either.
  EXPECT_EQ(new_status.st_ino, old_status.st_ino);
  EXPECT_EQ(modification_time(), old_time);
  EXPECT_EQ(content(), before);

  // A different value replaces the file.
  write_cache_entry(cache_, "tools", json(R"({"tools":[]})"));
  // The new file carries the current time, far from the planted one, so the mismatch shows a
  // replacement.
  EXPECT_NE(modification_time(), old_time);
  EXPECT_EQ(content(), R"({"tools":{"tools":[]}})");
}

// Each content cannot be read as an object, or is refused as a whole; the "not UTF-8" case even
// holds a valid "tools" member. A read then finds nothing, and the next store starts a new object
// holding only its own key, so the old contents are dropped.
TEST_F(ToolsCacheFile, UnusableFilesReadAsEmptyAndAreReplaced) {
  struct Case {
    const char* desc;
    std::string old_content;
  };
  const Case cases[] = {
      {"invalid JSON", "{\"tools\":"},
      {"array root", R"([{"tools":{"tools":[]}}])"},
      {"string root", R"("tools")"},
      {"not UTF-8", "{\"tools\":{\"tools\":[]},\"x\":\"\xff\"}"},
      {"empty file", ""},
  };
  ASSERT_EQ(::mkdir(dir_.file("Support").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(profile_.c_str(), 0755), 0);
  for (const auto& c : cases) {
    // The same file is overwritten for each case, so the store of the previous case does not carry
    // over.
    harness::write_file(cache_file(), c.old_content);
    EXPECT_EQ(read_cache_entry(cache_, "tools"), std::nullopt) << c.desc;
    write_cache_entry(cache_, "initialize", json(R"({"v":2})"));
    EXPECT_EQ(content(), R"({"initialize":{"v":2}})") << c.desc;
  }
}

// A reader takes the last of duplicate keys. A store of a different value writes it at the first
// occurrence and drops the later ones, so the file and the reader agree again.
TEST_F(ToolsCacheFile, DuplicateKeysReadTheLastAndAStoreLeavesOne) {
  ASSERT_EQ(::mkdir(dir_.file("Support").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(profile_.c_str(), 0755), 0);
  harness::write_file(cache_file(), R"({"tools":1,"other":true,"tools":3})");
  EXPECT_EQ(to_json(*read_cache_entry(cache_, "tools")), "3");

  // Storing what a reader already sees changes nothing.
  write_cache_entry(cache_, "tools", json("3"));
  EXPECT_EQ(content(), R"({"tools":1,"other":true,"tools":3})");

  // A new value takes the first place and the stale duplicate goes, so the
  // next read sees the stored value.
  write_cache_entry(cache_, "tools", json("4"));
  EXPECT_EQ(content(), R"({"tools":4,"other":true})");
  EXPECT_EQ(to_json(*read_cache_entry(cache_, "tools")), "4");
}

// The leftover has mode 0666 and is longer than the new document. Exact content and mode 0600
// afterwards show the store neither kept the leftover's mode nor left its tail bytes.
TEST_F(ToolsCacheFile, LeftoverTemporaryFileDoesNotWidenTheMode) {
  ASSERT_EQ(::mkdir(dir_.file("Support").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(profile_.c_str(), 0755), 0);
  harness::write_file(temporary_file(), "a long leftover from an earlier run that died mid-store");
  ASSERT_EQ(::chmod(temporary_file().c_str(), 0666), 0);

  write_cache_entry(cache_, "tools", json(R"({"tools":[]})"));
  EXPECT_EQ(content(), R"({"tools":{"tools":[]}})");
  EXPECT_EQ(file_status().st_mode & 07777, 0600u);
  EXPECT_EQ(names_in(profile_), std::vector<std::string>{"mcp-bridge-cache.json"});
}

// Runs `work` on a thread of its own. True when it ends by itself within
// the wait limit; otherwise `release` is called to let it end, and false.
bool ends_by_itself(const std::function<void()>& work, const std::function<void()>& release) {
  // The future from std::async would block in its destructor, so after a timeout release() must
  // first let the work end. Waiting on it before returning keeps the work from outliving locals it
  // captured by reference.
  auto done = std::async(std::launch::async, work);
  if (done.wait_for(testing::kWaitLimit) == std::future_status::ready) return true;
  release();
  done.wait();
  return false;
}

// A hard link, a symbolic link and a FIFO are each planted under this process's temporary name.
// The store must replace the name, not open what is there: the linked file keeps its text, mode
// and link count, and the store must not block on a FIFO nobody reads.
TEST_F(ToolsCacheFile, WhateverIsUnderTheTemporaryNameIsReplacedNeverWrittenThrough) {
  ASSERT_EQ(::mkdir(dir_.file("Support").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(profile_.c_str(), 0755), 0);
  const std::string foreign = dir_.file("foreign");
  struct Case {
    const char* desc;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"hard link to a foreign file", [&] { ASSERT_EQ(::link(foreign.c_str(), temporary_file().c_str()), 0); }},
      {"symbolic link to a foreign file", [&] { ASSERT_EQ(::symlink(foreign.c_str(), temporary_file().c_str()), 0); }},
      {"FIFO nobody reads", [&] { ASSERT_EQ(::mkfifo(temporary_file().c_str(), 0666), 0); }},
  };
  // Each case stores a new number (1, 2, 3), so the equal-value rule can never let a store skip
  // its write and pass the case unseen.
  int stored = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desc);
    harness::write_file(foreign, "the user's own file");
    ASSERT_EQ(::chmod(foreign.c_str(), 0644), 0);
    c.plant();
    const JsonValue value = make_number(++stored);
    // Declared outside both lambdas so the read end stays open until the iteration ends.
    // O_NONBLOCK makes that open return at once instead of waiting for a writer.
    UniqueFd reader;  // lets a store blocked on the FIFO go on
    ASSERT_TRUE(ends_by_itself([&] { write_cache_entry(cache_, "tools", value); },
                               [&] { reader.reset(::open(temporary_file().c_str(), O_RDONLY | O_NONBLOCK)); }))
        << "the store waited on what was under its temporary name";
    EXPECT_EQ(content(), R"({"tools":)" + std::to_string(stored) + "}");
    EXPECT_EQ(file_status().st_mode & 07777, 0600u);
    EXPECT_EQ(harness::read_file(foreign), "the user's own file");
    struct stat foreign_status {};
    ASSERT_EQ(::stat(foreign.c_str(), &foreign_status), 0);
    EXPECT_EQ(foreign_status.st_mode & 07777, 0644u);
    // A link count back at 1 shows the hard link under the temporary name was replaced, not kept
    // or written through.
    EXPECT_EQ(foreign_status.st_nlink, 1u);
    ::unlink(temporary_file().c_str());
  }
}

// The id of a process that has ended and been reaped.
pid_t ended_process() {
  // The child exits at once and the parent reaps it, so the returned id names no running process
  // and no zombie.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  EXPECT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// Temporary files whose id names an ended process are removed, a symbolic link included without
// touching its target. Every name that differs in any way from "mcp-bridge-cache.<decimal id>.tmp"
// with an ended id must stay.
TEST_F(ToolsCacheFile, StoreClearsTemporaryFilesOfBridgesNoLongerRunning) {
  ASSERT_EQ(::mkdir(dir_.file("Support").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(profile_.c_str(), 0755), 0);
  const std::string dead = std::to_string(ended_process());
  const std::string dead_too = std::to_string(ended_process());
  const std::string foreign = dir_.file("foreign");
  harness::write_file(foreign, "the user's own file");

  const std::vector<std::string> stale = {"mcp-bridge-cache." + dead + ".tmp", "mcp-bridge-cache." + dead_too + ".tmp"};
  harness::write_file(profile_ + "/" + stale[0], "left by a bridge killed mid-store");
  ASSERT_EQ(::symlink(foreign.c_str(), (profile_ + "/" + stale[1]).c_str()), 0);
  // Names that are not a temporary file of a process that has ended.
  std::vector<std::string> kept = {
      "mcp-bridge-cache." + std::to_string(::getppid()) + ".tmp",  // a running process
      "mcp-bridge-cache.0" + dead + ".tmp",
      "mcp-bridge-cache.+" + dead + ".tmp",
      "mcp-bridge-cache.-" + dead + ".tmp",
      "mcp-bridge-cache. " + dead + ".tmp",
      "mcp-bridge-cache." + std::to_string(std::stoll(dead) + (1LL << 32)) + ".tmp",
      "mcp-bridge-cache.0.tmp",
      "mcp-bridge-cache..tmp",
      "mcp-bridge-cache." + dead + ".tmp.bak",
      "mcp-bridge-cache." + dead + ".tmpx",
      "mcp-bridge-cache." + dead,
      "xmcp-bridge-cache." + dead + ".tmp",
      "mcp-bridge-cache.json.tmp",
  };
  // Among the kept names, one adds 2^32 to an ended id, so reading the id into 32 bits would wrap
  // it back onto that id. Others differ only by a leading zero, a sign or a space, by an empty or
  // zero id, or by a prefix or suffix.
  for (const std::string& name : kept) harness::write_file(profile_ + "/" + name, "x");

  write_cache_entry(cache_, "tools", json(R"({"tools":[]})"));
  // The cache file is the only name the store adds; its sorted list must equal what is left.
  kept.push_back("mcp-bridge-cache.json");
  std::vector<std::string> left = names_in(profile_);
  std::sort(left.begin(), left.end());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(left, kept);
  EXPECT_EQ(harness::read_file(foreign), "the user's own file");

  // Never the file of the process named as its own, even when no process of
  // that id runs.
  harness::write_file(profile_ + "/" + stale[0], "x");
  // The ended id is passed as the caller's own, so that one name is skipped even though no such
  // process runs.
  remove_stale_temporary_files(profile_, static_cast<pid_t>(std::stol(dead)));
  EXPECT_EQ(harness::read_file(profile_ + "/" + stale[0]), "x");
}

// Two failures are shown: a rename onto a directory that is not empty, and a profile path whose
// parent is a regular file. Each store returns normally, a read finds nothing, and no temporary
// file or other change remains.
TEST_F(ToolsCacheFile, FailedStoresAreSilentAndLeaveNoTemporaryFile) {
  // The cache file's name is taken by a directory: the rename fails.
  ASSERT_EQ(::mkdir(dir_.file("Support").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(profile_.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(cache_file().c_str(), 0755), 0);
  harness::write_file(cache_file() + "/keep", "x");
  write_cache_entry(cache_, "tools", json(R"({"tools":[]})"));
  EXPECT_EQ(read_cache_entry(cache_, "tools"), std::nullopt);
  EXPECT_EQ(names_in(profile_), std::vector<std::string>{"mcp-bridge-cache.json"});

  // The profile directory cannot be created below a regular file.
  harness::write_file(dir_.file("plain"), "x");
  ToolsCache blocked(dir_.file("plain/profile"), log_);
  write_cache_entry(blocked, "tools", json(R"({"tools":[]})"));
  EXPECT_EQ(read_cache_entry(blocked, "tools"), std::nullopt);
  EXPECT_EQ(harness::read_file(dir_.file("plain")), "x");
}

TEST_F(ToolsCacheFile, AWriteThatFailsMidwayKeepsTheOldFileAndRemovesTheTemporary) {
  write_cache_entry(cache_, "tools", json(R"({"tools":[]})"));
  const std::string before = content();

  // A file size limit makes the write of a large document fail with EFBIG.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Ignoring SIGXFSZ makes a write beyond the limit fail with EFBIG instead of ending the test
  // process.
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // 4096 bytes leaves room for the small file already stored but not for the 64 KiB string stored
  // next, so the write fails partway. The limit and the handler are restored before any check
  // runs.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  write_cache_entry(cache_, "tools", make_object({{"tools", make_string(std::string(64 * 1024, 'x'))}}));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous_handler);

  EXPECT_EQ(content(), before);
  EXPECT_EQ(names_in(profile_), std::vector<std::string>{"mcp-bridge-cache.json"});
}

// An empty profile directory places the cache file relative to the working directory. The working
// directory is restored before the checks, which read the file by its full path.
TEST_F(ToolsCacheFile, EmptyProfileDirectoryMeansTheCurrentDirectory) {
  char* saved = ::getcwd(nullptr, 0);
  ASSERT_NE(saved, nullptr);
  ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  ToolsCache here("", log_);
  write_cache_entry(here, "initialize", json("{}"));
  const auto entry = read_cache_entry(here, "initialize");
  EXPECT_EQ(::chdir(saved), 0);
  std::free(saved);
  EXPECT_TRUE(entry.has_value());
  EXPECT_EQ(harness::read_file(dir_.file("mcp-bridge-cache.json")), R"({"initialize":{}})");
}

// Four threads each store 25 numbers under a key of their own, the last being 24. Each store reads
// the file, adds its key and replaces the file, so every key must survive stores by the other
// threads in between.
TEST_F(ToolsCacheFile, ConcurrentStoresLoseNoKey) {
  constexpr int kThreads = 4;
  constexpr int kStores = 25;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([this, t] {
      for (int i = 0; i < kStores; ++i) write_cache_entry(cache_, "key" + std::to_string(t), make_number(i));
    });
  }
  for (auto& writer : writers) writer.join();
  for (int t = 0; t < kThreads; ++t) {
    const auto entry = read_cache_entry(cache_, "key" + std::to_string(t));
    ASSERT_TRUE(entry.has_value()) << t;
    EXPECT_EQ(to_json(*entry), std::to_string(kStores - 1));
  }
}

// A reader thread reads the file by its path while 200 stores alternate between a small and a 512
// KiB value. A partial read either fails to parse or gives a "tools" value equal to neither.
TEST_F(ToolsCacheFile, ReadersByPathNeverSeeAPartialFile) {
  // Values of very different sizes, so that a file read halfway would show.
  const JsonValue small = json(R"({"tools":[]})");
  const JsonValue large = make_object({{"tools", make_string(std::string(512 * 1024, 'x'))}});
  write_cache_entry(cache_, "tools", small);

  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    // The reader keeps going until the stores end and it has made at least 50 reads, so the check
    // is not empty when the stores finish quickly.
    while (!done.load() || reads.load() < 50) {
      const auto text = harness::read_file(cache_file());
      const auto value = parse_json(text);
      const JsonValue* tools = value ? find_member(*value, "tools") : nullptr;
      // canonical_text compares values regardless of member order and spelling, so only content
      // counts.
      if (tools == nullptr || !(canonical_text(*tools) == canonical_text(small) ||
                                canonical_text(*tools) == canonical_text(large))) {
        ++bad;
      }
      ++reads;
    }
  });
  // Alternating values makes each store differ from the last, so none is skipped as equal.
  for (int i = 0; i < 200; ++i) write_cache_entry(cache_, "tools", i % 2 == 0 ? large : small);
  done = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0) << "of " << reads.load() << " reads";
}

}  // namespace
}  // namespace bridge
