#include "harness/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace bridge::harness {

TempDir::TempDir(const std::string& prefix) {
  std::error_code error;
  std::string pattern = (std::filesystem::temp_directory_path(error) / (prefix + ".XXXXXX")).string();
  if (error || ::mkdtemp(pattern.data()) == nullptr) return;
  // The path without symbolic links: the system reports the paths of running
  // programs resolved, and macOS keeps $TMPDIR behind one (/var is a link to
  // /private/var).
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(pattern.c_str(), nullptr), &std::free);
  path_ = resolved ? std::string(resolved.get()) : pattern;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace bridge::harness
