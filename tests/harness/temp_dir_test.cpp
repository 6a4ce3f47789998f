// TempDir: removed with everything in it when its owner goes, and its path
// matches the resolved paths the system reports, also when $TMPDIR lies
// behind a symbolic link (as it does on macOS).
#include "harness/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace bridge::harness {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one scope, then puts back what was there.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(TempDirTest, RemovedWithItsContentWhenItsOwnerGoes) {
  std::string path;
  {
    const TempDir dir("harness-test");
    ASSERT_TRUE(dir.ok());
    path = dir.path();
    EXPECT_EQ(fs::path(path).filename().string().rfind("harness-test.", 0), 0u);
    fs::create_directories(dir.file("inner/deeper"));
    write_file(dir.file("inner/deeper/file"), "content");
    EXPECT_EQ(read_file(dir.file("inner/deeper/file")), "content");
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST(TempDirTest, UnusableTemporaryFolderGivesNoDirectory) {
  TempDir outer;
  ScopedVariable tmpdir("TMPDIR", outer.file("missing"));
  const TempDir dir;
  EXPECT_FALSE(dir.ok());
  EXPECT_EQ(dir.path(), "");
}

TEST(TempDirTest, PathHoldsNoSymbolicLinkWhenTheTemporaryFolderIsOne) {
  TempDir outer;
  const std::string real = outer.file("real");
  fs::create_directory(real);
  fs::create_directory_symlink(real, outer.file("link"));

  ScopedVariable tmpdir("TMPDIR", outer.file("link"));
  TempDir inner;
  EXPECT_EQ(inner.path(), fs::canonical(inner.path()).string());
  EXPECT_EQ(fs::path(inner.path()).parent_path(), fs::path(real));
  EXPECT_TRUE(fs::is_directory(inner.path()));
}

}  // namespace
}  // namespace bridge::harness
