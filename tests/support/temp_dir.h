// A temporary directory for one test, removed with everything in it when the
// owner goes away. Used by the cache, configuration and lifecycle tests. Its
// path holds no symbolic link, so it compares equal to the resolved paths the
// system reports (a program's executable, for one), even where $TMPDIR lies
// behind a link as on macOS.
#pragma once

#include <string>

namespace bridge::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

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

}  // namespace bridge::testing
