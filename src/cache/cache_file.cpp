#include "cache/cache_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/unique_fd.h"
#include "base/write_all.h"

namespace bridge {
namespace {

bool is_directory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool make_directory(const std::string& path) {
  return ::mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && is_directory(path));
}

// Fills the file at `path` and closes it; false on any failure. The file is
// removed again when it was opened but could not be completed.
bool write_private_file(const std::string& path, std::string_view content) {
  // Whatever is under this name goes first: a file an earlier process with
  // this id left behind, or something planted there (a hard link to another
  // file, a symbolic link, a FIFO). The file is then created exclusively, so
  // a store never writes through a name into some other file and never
  // waits on one; if something takes the name in between, the store fails.
  ::unlink(path.c_str());
  // Mode 0600 from the start: the content is never readable by others, not
  // even for the moment before the mode is set below.
  UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file) return false;
  // The umask may have taken bits away: exactly 0600. A failure here is not a
  // reason to give up the store.
  ::fchmod(file.get(), 0600);
  bool complete = write_all(file.get(), content);
  if (::close(file.release()) != 0) complete = false;
  if (!complete) ::unlink(path.c_str());
  return complete;
}

}  // namespace

std::optional<std::string> read_whole_file(const std::string& path) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file) return std::nullopt;
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;

  std::string content;
  content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[16384];
  for (;;) {
    const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    if (count > 0) {
      content.append(buffer, static_cast<std::size_t>(count));
    } else if (count == 0) {
      return content;
    } else if (errno != EINTR) {
      return std::nullopt;
    }
  }
}

bool make_directories(const std::string& directory) {
  if (directory.empty() || is_directory(directory)) return true;
  // Each prefix that ends before a "/", then the whole path.
  for (std::size_t slash = directory.find('/', 1); slash != std::string::npos;
       slash = directory.find('/', slash + 1)) {
    if (directory[slash - 1] == '/') continue;
    make_directory(directory.substr(0, slash));
  }
  return make_directory(directory);
}

bool replace_file(const std::string& temporary, const std::string& target, std::string_view content) {
  if (!write_private_file(temporary, content)) return false;
  if (::rename(temporary.c_str(), target.c_str()) == 0) return true;
  ::unlink(temporary.c_str());
  return false;
}

}  // namespace bridge
