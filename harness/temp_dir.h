// TempDir: a fresh directory under the system's temporary directory, removed
// with everything in it when the owner goes. Its path holds no symbolic link,
// so it compares equal to the resolved paths the system reports (a program's
// executable, for one), even where $TMPDIR lies behind a link as on macOS.
// One owner; any thread.
#pragma once

#include <string>

namespace bridge::harness {

class TempDir {
 public:
  // The directory's name starts with `prefix` and ends with six random
  // characters.
  explicit TempDir(const std::string& prefix = "mcp-bridge-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // False when no directory could be made; the path is then empty.
  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  // `path()` joined with `name`.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes `content` to `path`, creating or truncating the file.
void write_file(const std::string& path, const std::string& content);
// The whole content of `path`, or an empty string when it cannot be read.
std::string read_file(const std::string& path);

}  // namespace bridge::harness
