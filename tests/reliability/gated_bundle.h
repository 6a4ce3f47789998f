// GatedBundle: an application bundle whose executable becomes "cat" on a
// FIFO that the test holds open for writing, so that the started application
// runs until the test lets it go and can be looked at in /proc meanwhile.
// With `with_bridge`, a copy of mcp-bridge lies beside it in Contents/MacOS,
// so that the bridge finds the bundle as its own. Linux only (/proc); one
// test thread.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/unique_fd.h"
#include "support/process_stats.h"
#include "harness/temp_dir.h"

namespace bridge::testing {

class GatedBundle {
 public:
  explicit GatedBundle(bool with_bridge = false) : bundle_(dir_.file("Gated.app")), gate_path_(dir_.file("gate")) {
    std::filesystem::create_directories(bundle_ + "/Contents/MacOS");
    harness::write_file(bundle_ + "/Contents/Info.plist",
               "<plist><dict><key>CFBundleExecutable</key><string>gated</string></dict></plist>");
    EXPECT_EQ(::mkfifo(gate_path_.c_str(), 0600), 0);
    gate_.reset(::open(gate_path_.c_str(), O_RDWR | O_CLOEXEC));
    harness::write_file(executable(), "#!/bin/sh\nexec cat '" + gate_path_ + "'\n");
    std::filesystem::permissions(executable(), std::filesystem::perms::owner_all);
    if (with_bridge) std::filesystem::copy_file(MCP_BRIDGE_BINARY, bridge());
  }

  const std::string& path() const { return bundle_; }
  std::string executable() const { return bundle_ + "/Contents/MacOS/gated"; }
  std::string bridge() const { return bundle_ + "/Contents/MacOS/mcp-bridge"; }

  // The application, a child of `parent`, once it has become "cat" and
  // opened the gate (only then does release() make it end).
  std::optional<pid_t> started_by(pid_t parent) const {
    std::optional<pid_t> found;
    eventually([&] {
      for (const ChildProcess& child : children_of(parent).value_or(std::vector<ChildProcess>{})) {
        if (child.argv == std::vector<std::string>{"cat", gate_path_} && holds_gate(child.pid)) found = child.pid;
      }
      return found.has_value();
    });
    return found;
  }

  // Lets the application end: "cat" sees the end of its input.
  void release() { gate_.reset(); }

 private:
  bool holds_gate(pid_t pid) const {
#ifndef __linux__
    (void)pid;
    return true;  // no /proc to look into: take the started program at its word
#else
    std::error_code listing;
    std::filesystem::directory_iterator entry("/proc/" + std::to_string(pid) + "/fd", listing);
    for (; !listing && entry != std::filesystem::directory_iterator(); entry.increment(listing)) {
      std::error_code reading;
      if (std::filesystem::read_symlink(entry->path(), reading) == gate_path_) return true;
    }
    return false;
#endif
  }

  harness::TempDir dir_;
  std::string bundle_;
  std::string gate_path_;
  UniqueFd gate_;
};

}  // namespace bridge::testing
