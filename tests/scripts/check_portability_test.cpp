// scripts/check-portability over a small tree of its own: which Linux-only
// uses it reports and which it lets pass (guarded blocks, Linux files and
// folders, comments), each case a file of its own.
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

// Standard error is merged into the output so findings_for sees every reported line.
ShellResult check_tree(const std::string& root) {
  return run_shell("bash " + shell_quoted(BRIDGE_SOURCE_DIR "/scripts/check-portability") + " " + shell_quoted(root) +
                   " 2>&1");
}

// The lines of `output` that report on `path`.
std::string findings_for(const std::string& output, const std::string& path) {
  // Walks the output one line at a time and keeps each line that begins with path followed by a
  // colon; the colon keeps a path from matching a longer one that starts with it, and a last line
  // without a newline is kept as it stands.
  std::string lines;
  for (std::size_t at = 0; at < output.size();) {
    std::size_t end = output.find('\n', at);
    // end points past the newline, so each kept line ends with its newline, which is why the test
    // appends one to every expected finding.
    end = end == std::string::npos ? output.size() : end + 1;
    if (output.compare(at, path.size() + 1, path + ":") == 0) lines += output.substr(at, end - at);
    at = end;
  }
  return lines;
}

void write_source(const harness::TempDir& root, const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(root.file(path)).parent_path());
  harness::write_file(root.file(path), text);
}

// One file for the tree and the exact report expected for it; since the whole report for the file
// is compared, a second finding for the same file fails the case.
struct Case {
  const char* path;
  const char* text;
  const char* finding;  // the one line reported for the file, or nullptr
};

const Case kCases[] = {
    {"src/plain.cpp", "int f(int* e) { return ::pipe2(e, 0); }\n", "src/plain.cpp:1: pipe2 is Linux-only"},
    {"src/header.h", "#include <sys/epoll.h>\n", "src/header.h:1: epoll is Linux-only"},
    // Paths in strings are split in two here, or the check would find them
    // in this very file.
    {"tests/proc_path.cpp", "const char* p = \"/pr" "oc/self/fd\";\n", "tests/proc_path.cpp:1: /proc is Linux-only"},
    {"fuzz/proc_folder.cpp", "auto d = opendir(\"/pr" "oc\");\n", "fuzz/proc_folder.cpp:1: /proc is Linux-only"},
    {"standin/longer_names.cpp", "int my_pipe2 = 0, pipe2s = 1, SOCK_CLOEXECS = 2;\nint s = MSG_NOSIGNAL;\n",
     "standin/longer_names.cpp:2: MSG_NOSIGNAL is Linux-only"},
    {"src/linux_block.cpp", "#ifdef __linux__\nint x = accept4(0, 0, 0, SOCK_CLOEXEC);\n#endif\n", nullptr},
    {"src/linux_block_else.cpp", "#if defined(__linux__)\nint x = 1;\n#else\nint y = eventfd(0, 0);\n#endif\n",
     "src/linux_block_else.cpp:4: eventfd is Linux-only"},
    {"src/feature_test.cpp",
     "#if defined(SOCK_CLOEXEC) && defined(SOCK_NONBLOCK)\nint t = SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK;\n"
     "#else\nint t = SOCK_STREAM | SOCK_NONBLOCK;\n#endif\n",
     "src/feature_test.cpp:4: SOCK_NONBLOCK is Linux-only"},
    {"src/feature_test_negated.cpp", "#if !defined(MSG_NOSIGNAL)\nint f = 0;\n#else\nint f = MSG_NOSIGNAL;\n#endif\n",
     nullptr},
    {"src/feature_test_negated_space.cpp", "#if ! defined(MSG_NOSIGNAL)\nint f = MSG_NOSIGNAL;\n#endif\n",
     "src/feature_test_negated_space.cpp:2: MSG_NOSIGNAL is Linux-only"},
    {"src/either_condition.cpp", "#if defined(A) || defined(SOCK_CLOEXEC)\nint t = SOCK_CLOEXEC;\n#endif\n",
     "src/either_condition.cpp:2: SOCK_CLOEXEC is Linux-only"},
    {"src/not_apple.cpp", "#ifndef __APPLE__\nint d = prctl(0);\n#endif\n", "src/not_apple.cpp:2: prctl is Linux-only"},
    {"src/nested.cpp",
     "#ifdef __linux__\n#ifdef FEATURE\nint a = 1;\n#else\nint b = timerfd_create(0, 0);\n#endif\n#endif\n"
     "int c = O_TMPFILE;\n",
     "src/nested.cpp:8: O_TMPFILE is Linux-only"},
    {"src/comments.cpp", "// pipe2 and /pr" "oc/ here\nint a; /* accept4\n  epoll_wait */ int b;\n", nullptr},
    {"src/comment_then_code.cpp", "/* a comment */ int c = MSG_NOSIGNAL; // pipe2\n",
     "src/comment_then_code.cpp:1: MSG_NOSIGNAL is Linux-only"},
    {"src/strings.cpp", "const char* u = \"http://x\"; int f = ::pipe2(0, 0);\n",
     "src/strings.cpp:1: pipe2 is Linux-only"},
    {"src/digit_separators.cpp", "long n = 2'000'000'000; int s = SOCK_NONBLOCK;\n",
     "src/digit_separators.cpp:1: SOCK_NONBLOCK is Linux-only"},
    {"src/names_in_text.cpp", "fail(\"pipe2 failed\"); char q = '\"'; fail(\"no eventfd\");\n", nullptr},
    {"src/raw_string.cpp", "const char* j = R\"x(a // b /* c)x\";\nint g = SOCK_CLOEXEC;\n",
     "src/raw_string.cpp:2: SOCK_CLOEXEC is Linux-only"},
    {"src/raw_string_lines.cpp", "const char* j = R\"(\n// pipe2 inside\n)\"; int h = O_PATH;\n",
     "src/raw_string_lines.cpp:3: O_PATH is Linux-only"},
    {"src/platform/clock_linux.cpp", "int c = timerfd_create(0, 0);\n", nullptr},
    {"tests/support/stats_linux.h", "const char* p = \"/pr" "oc/self\";\n", nullptr},
    {"bench/e2e/server.cpp", "int e = epoll_create1(0);\n", nullptr},
    {"tests/node_modules/addon/native.h", "int p = pipe2(0, 0);\n", nullptr},
    {"tests/mtime.cpp", "long t = status.st_mtim.tv_sec;\n", "tests/mtime.cpp:1: st_mtim is Linux-only"},
};

TEST(CheckPortabilityTest, ReportsEveryLinuxOnlyUseOutsideLinuxCodeAndNothingElse) {
  harness::TempDir root;
  // All files share one tree and a single run; several cases have findings, so the run must end
  // with status 1.
  for (const Case& c : kCases) write_source(root, c.path, c.text);
  const ShellResult run = check_tree(root.path());
  EXPECT_EQ(run.status, 1) << run.output;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    // Each file's reported lines are compared exactly, so a missing finding, a wrong line number
    // or an extra line each fail, and a passing case must report nothing.
    EXPECT_EQ(findings_for(run.output, c.path), c.finding == nullptr ? "" : std::string(c.finding) + "\n");
  }
}

TEST(CheckPortabilityTest, PassesAPortableTree) {
  harness::TempDir root;
  // pipe, unlike pipe2, is not reported, so a tree with no findings ends with status 0.
  write_source(root, "src/portable.cpp", "int f(int* e) { return ::pipe(e); }\n");
  const ShellResult run = check_tree(root.path());
  EXPECT_EQ(run.status, 0) << run.output;
}

}  // namespace
}  // namespace bridge::testing
