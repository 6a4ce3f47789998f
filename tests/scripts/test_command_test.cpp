// scripts/test with stand-ins for cmake, ctest, node, npm and the compiler
// (first on PATH, each told by files what to print): every phase runs
// whatever failed before it, the summary adds the phases up, the status
// says whether anything failed, and missing prerequisites stop it before
// any phase. The portability check is the real one, over this source tree.
#include <sys/stat.h>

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

// Each stand-in answers --version (and the compiler -dumpversion) with
// FAKE_*_VERSION or a current version; otherwise it prints $FAKE_DIR/NAME.out
// and exits with $FAKE_DIR/NAME.status, NAME being the build folder for
// ctest. cmake fails to configure the folders in $FAKE_BROKEN_BUILDS.
constexpr const char* kStandIns[][2] = {
    {"cmake", R"sh(case "$1" in
  --version) echo "cmake version ${FAKE_CMAKE_VERSION:-3.25.1}"; exit 0 ;;
  --build) exit 0 ;;
esac
while [[ $# -gt 0 && "$1" != -B ]]; do shift; done
[[ " ${FAKE_BROKEN_BUILDS:-} " == *" $2 "* ]] && { echo "CMake Error: cannot configure $2" >&2; exit 1; }
exit 0
)sh"},
    {"ctest", R"sh(while [[ $# -gt 0 && "$1" != --test-dir ]]; do shift; done
cat "$FAKE_DIR/$2.out"
exit "$(cat "$FAKE_DIR/$2.status" 2>/dev/null || echo 0)"
)sh"},
    {"node", R"sh([[ "$1" == --version ]] && { echo "v${FAKE_NODE_VERSION:-20.11.0}"; exit 0; }
cat "$FAKE_DIR/node.out"
exit "$(cat "$FAKE_DIR/node.status" 2>/dev/null || echo 0)"
)sh"},
    {"npm", R"sh([[ "$1" == --version ]] && echo 10.2.4
exit 0
)sh"},
    {"c++", R"sh(case "$1" in
  --version) echo "c++ (Stand-in) ${FAKE_CXX_VERSION:-12.2.0}" ;;
  -dumpversion) echo "${FAKE_CXX_VERSION:-12.2.0}" ;;
esac
exit 0
)sh"},
};

std::string ctest_output(int passed, int failed) {
  const int total = passed + failed;
  return std::to_string(total == 0 ? 0 : 100 * passed / total) + "% tests passed, " + std::to_string(failed) +
         " tests failed out of " + std::to_string(total) + "\n\nTotal Test time (real) =   1.00 sec\n";
}

std::string node_output(int passed, int failed) {
  return "TAP version 13\n1..2\n# tests " + std::to_string(passed + failed) + "\n# suites 0\n# pass " +
         std::to_string(passed) + "\n# fail " + std::to_string(failed) + "\n# cancelled 0\n";
}

class TestCommandTest : public ::testing::Test {
 protected:
  TestCommandTest() {
    fs::create_directory(tools_.file("bin"));
    for (const auto& [name, body] : kStandIns) {
      const std::string path = tools_.file("bin/") + name;
      harness::write_file(path, std::string("#!/usr/bin/env bash\n") + body);
      fs::permissions(path, fs::perms::owner_all);
    }
  }

  // What ctest prints (and its status) for build folder `folder`, and node.
  void ctest_reports(const std::string& folder, int passed, int failed) {
    harness::write_file(tools_.file(folder + ".out"), ctest_output(passed, failed));
    harness::write_file(tools_.file(folder + ".status"), failed == 0 ? "0" : "8");
  }
  void node_reports(int passed, int failed) {
    harness::write_file(tools_.file("node.out"), node_output(passed, failed));
    harness::write_file(tools_.file("node.status"), failed == 0 ? "0" : "1");
  }

  // scripts/test with `arguments`; `settings` are NAME=value words.
  ShellResult run(const std::string& arguments, const std::string& settings = "") {
    return run_shell("env -u CXX FAKE_DIR=" + shell_quoted(tools_.path()) + " PATH=" +
                     shell_quoted(tools_.file("bin")) + ":\"$PATH\" " + settings + " bash " +
                     shell_quoted(BRIDGE_SOURCE_DIR "/scripts/test") + " " + arguments + " 2>&1");
  }

  // Everything after the "==> Summary" banner.
  static std::string summary(const std::string& output) {
    const std::size_t at = output.find("==> Summary\n");
    return at == std::string::npos ? "(no summary)\n" + output : output.substr(at + 12);
  }

  harness::TempDir tools_;
};

TEST_F(TestCommandTest, EveryPhaseRunsAfterAFailureAndTheSummaryAddsThemUp) {
  ctest_reports("build", 10, 0);
  node_reports(3, 1);
  ctest_reports("build-tsan", 9, 1);
  const ShellResult result = run("", "FAKE_BROKEN_BUILDS=build-asan");
  EXPECT_EQ(result.status, 1) << result.output;
  EXPECT_NE(result.output.find("==> [5/5] TSan build (build-tsan)"), std::string::npos) << result.output;
  EXPECT_EQ(summary(result.output),
            "portability check    1 passed, 0 failed\n"
            "plain build          10 passed, 0 failed\n"
            "interop              3 passed, 1 failed\n"
            "ASan+UBSan build     FAILED to build\n"
            "TSan build           9 passed, 1 failed\n"
            "23 passed, 3 failed\n");
}

TEST_F(TestCommandTest, QuickRunsThreePhasesAndSucceedsWhenAllPass) {
  ctest_reports("build", 12, 0);
  node_reports(4, 0);
  const ShellResult result = run("--quick");
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("==> [3/3] interop"), std::string::npos) << result.output;
  EXPECT_EQ(summary(result.output),
            "portability check    1 passed, 0 failed\n"
            "plain build          12 passed, 0 failed\n"
            "interop              4 passed, 0 failed\n"
            "17 passed, 0 failed\n");
}

TEST_F(TestCommandTest, ABrokenPlainBuildFailsWithoutRunningInterop) {
  node_reports(4, 0);
  const ShellResult result = run("--quick", "FAKE_BROKEN_BUILDS=build");
  EXPECT_EQ(result.status, 1) << result.output;
  EXPECT_EQ(summary(result.output),
            "portability check    1 passed, 0 failed\n"
            "plain build          FAILED to build\n"
            "interop              not run: the plain build failed\n"
            "1 passed, 2 failed\n");
}

TEST_F(TestCommandTest, ResultsThatCannotBeReadFailThePhase) {
  harness::write_file(tools_.file("build.out"), "Segmentation fault\n");
  harness::write_file(tools_.file("build.status"), "139");
  harness::write_file(tools_.file("node.out"), "TAP version 13\n# pass 2\n");
  harness::write_file(tools_.file("node.status"), "1");
  const ShellResult result = run("--quick");
  EXPECT_EQ(result.status, 1) << result.output;
  EXPECT_EQ(summary(result.output),
            "portability check    1 passed, 0 failed\n"
            "plain build          FAILED: no test results (ctest status 139)\n"
            "interop              FAILED: no test results (node status 1)\n"
            "1 passed, 2 failed\n");
}

TEST_F(TestCommandTest, MissingPrerequisitesStopItBeforeAnyPhase) {
  struct Case {
    const char* settings;
    const char* missing;
  } cases[] = {
      {"FAKE_CMAKE_VERSION=3.19.8", "missing: CMake 3.20 or later; to install: "},
      {"FAKE_CXX_VERSION=10.2.1", "missing: a C++20 compiler (g++ 11 or later, clang++ 14 or later); to install: "},
      {"FAKE_NODE_VERSION=18.19.0", "missing: node 20 or later with npm; to install: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    const ShellResult result = run("--quick", c.settings);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.output.find(c.missing), std::string::npos) << result.output;
    // A hint is a package command or advice, never a web address to fetch from.
    EXPECT_EQ(result.output.find("://"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("==> ["), std::string::npos) << result.output;
  }
}

}  // namespace
}  // namespace bridge::testing
