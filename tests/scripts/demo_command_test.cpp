// scripts/demo, run from a copy of the script in a scratch tree with a
// stand-in for cmake (first on PATH, recording its arguments) and for the
// demo client: a new build folder is configured without the tests, an
// existing one keeps its own settings, and the demo client's status is the
// script's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/shell_command.h"
#include "harness/temp_dir.h"

#ifndef BRIDGE_SOURCE_DIR
#error "BRIDGE_SOURCE_DIR must name the source tree"
#endif

namespace bridge::testing {
namespace {

namespace fs = std::filesystem;

class DemoCommandTest : public ::testing::Test {
 protected:
  DemoCommandTest() {
    fs::create_directories(tree_.file("scripts"));
    fs::copy_file(BRIDGE_SOURCE_DIR "/scripts/demo", tree_.file("scripts/demo"));
    fs::create_directories(tree_.file("bin"));
    executable(tree_.file("bin/cmake"), "#!/bin/sh\necho \"$*\" >> \"$CMAKE_LOG\"\n");
    fs::create_directories(tree_.file("build/standin"));
    executable(tree_.file("build/standin/demo-client"), "#!/bin/sh\necho demo ran\nexit 3\n");
  }

  static void executable(const std::string& path, const std::string& content) {
    harness::write_file(path, content);
    fs::permissions(path, fs::perms::owner_all);
  }

  ShellResult run() {
    return run_shell("CMAKE_LOG=" + shell_quoted(tree_.file("cmake.log")) + " PATH=" + shell_quoted(tree_.file("bin")) +
                     ":\"$PATH\" bash " + shell_quoted(tree_.file("scripts/demo")) + " 2>&1");
  }

  std::string cmake_calls() const { return harness::read_file(tree_.file("cmake.log")); }

  harness::TempDir tree_;
};

TEST_F(DemoCommandTest, OnlyANewBuildFolderIsConfiguredWithoutTheTests) {
  const ShellResult fresh = run();
  EXPECT_EQ(fresh.status, 3) << fresh.output;
  EXPECT_EQ(fresh.output, "demo ran\n");
  EXPECT_TRUE(cmake_calls().starts_with("-S . -B build -DBRIDGE_TESTS=OFF\n--build build -j ")) << cmake_calls();
  EXPECT_TRUE(cmake_calls().ends_with(" --target demo-client\n")) << cmake_calls();

  // The folder the tests are built in (here: any folder cmake configured).
  harness::write_file(tree_.file("build/CMakeCache.txt"), "BRIDGE_TESTS:BOOL=ON\n");
  fs::remove(tree_.file("cmake.log"));
  const ShellResult again = run();
  EXPECT_EQ(again.status, 3) << again.output;
  EXPECT_TRUE(cmake_calls().starts_with("-S . -B build\n--build build -j ")) << cmake_calls();
}

}  // namespace
}  // namespace bridge::testing
