// scripts/check-layers over a small tree of its own: an include that points
// up the layers is reported, the allowed ones pass.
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

// Parent folders are made first, so a nested path such as src/json/b.h has its folders in the
// fresh temporary tree.
void write_source(const harness::TempDir& root, const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(root.file(path)).parent_path());
  harness::write_file(root.file(path), text);
}

ShellResult check_tree(const harness::TempDir& root) {
  // Standard error is merged into the output, so the checks below find the script's messages
  // whichever stream they go to.
  return run_shell("bash " + shell_quoted(BRIDGE_SOURCE_DIR "/scripts/check-layers") + " " +
                   shell_quoted(root.path()) + " 2>&1");
}

TEST(CheckLayers, ReportsIncludesThatPointUpAndLetTheRestPass) {
  harness::TempDir root;
  // Each file includes only what its layer may: json takes base and json, transport takes log and
  // platform, lifecycle takes core/forwarding.h and core/state.h, core takes lifecycle, and
  // main.cpp takes check/x.h, so the run must end with status 0.
  write_source(root, "src/base/a.h", "#include <string>\n");
  write_source(root, "src/json/b.h", "#include \"base/a.h\"\n#include \"json/c.h\"\n");
  write_source(root, "src/transport/d.cpp", "#include \"log/e.h\"\n#include \"platform/f.h\"\n");
  write_source(root, "src/lifecycle/g.cpp", "#include \"core/forwarding.h\"\n#include \"core/state.h\"\n");
  write_source(root, "src/core/h.cpp", "#include \"lifecycle/g.h\"\n");
  write_source(root, "src/main.cpp", "#include \"check/x.h\"\n");
  const ShellResult clean = check_tree(root);
  EXPECT_EQ(clean.status, 0) << clean.output;

  write_source(root, "src/platform/up.cpp", "#include \"base/a.h\"\n  #  include \"core/detached_thread.h\"\n");
  write_source(root, "src/lifecycle/up.cpp", "#include \"core/dispatcher.h\"\n");
  write_source(root, "src/transport/up.h", "#include \"i18n/messages.h\"\n");
  const ShellResult dirty = check_tree(root);
  EXPECT_EQ(dirty.status, 1);
  EXPECT_NE(dirty.output.find("src/platform/up.cpp:2: platform may not include core/detached_thread.h"),
            std::string::npos)
      << dirty.output;
  // lifecycle may include core/forwarding.h and core/state.h above but not core/dispatcher.h, so
  // the rule goes by file, not only by folder.
  EXPECT_NE(dirty.output.find("src/lifecycle/up.cpp:1: lifecycle may not include core/dispatcher.h"), std::string::npos);
  EXPECT_NE(dirty.output.find("src/transport/up.h:1: transport may not include i18n/messages.h"), std::string::npos);
  // The three new files give three findings, and the summary must count exactly 3.
  EXPECT_NE(dirty.output.find("3 include(s)"), std::string::npos);

  // The dirty files stay in the tree; only the message for a folder no rule covers is looked for
  // here, not the exit status.
  write_source(root, "src/newfolder/x.cpp", "\n");
  EXPECT_NE(check_tree(root).output.find("src/newfolder: a folder without a rule"), std::string::npos);
}

}  // namespace
}  // namespace bridge::testing
